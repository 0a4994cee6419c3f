#include "backup/settings_file.h"

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "base/handles.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "repair/repair.h"

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
const char kBhoKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const char kToolbarKey[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";

const AutoRunLocation kAutoRunLocations[AUTORUN_LOCATION_COUNT] = {
    {0, HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {3, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {4, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {1, HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
};

namespace
{
const char* const kHeaders[SECTION_COUNT] = {"[Service]", "[AutoRun-Registry]", "[BHO]", "[Toolbar]"};
const char kStartValue[] = "Start";

// Key names have at most 255 characters; in a double-byte code page that is up to twice as many
// bytes.
const DWORD kKeyNameSize = 2 * 256;

// Room for a registry path made of a section's key and one name from a file.
const size_t kPathSize = 2 * BACKUP_LINE_LIMIT;

// ---------------------------------------------------------------------------------------------
// Writing

void WriteBytes(HANDLE file, const char* text, BackupTally* tally)
{
    if (!WriteText(file, text))
        tally->writeFailed = TRUE;
}

void WriteHeader(HANDLE file, SettingsSection section, BackupTally* tally)
{
    char line[64];
    FormatText(line, sizeof(line), "%s\r\n", kHeaders[section]);
    WriteBytes(file, line, tally);
}

// Writes one entry line if it reads back as the same entry: no line break inside, not taken for
// a section header, and short enough for the reader. Otherwise counts the entry as not saved.
// `readable` is the caller's part of that test (for example: no "=" in a name read up to "=").
void WriteEntry(HANDLE file, BackupTally* tally, bool readable, const char* format, ...)
    __attribute__((format(ms_printf, 4, 5)));

void WriteEntry(HANDLE file, BackupTally* tally, bool readable, const char* format, ...)
{
    // One byte more than a readable line can have, so a cut line shows as too long.
    char line[BACKUP_LINE_LIMIT + 2];
    va_list args;
    va_start(args, format);
    int length = FormatTextV(line, sizeof(line), format, args);
    va_end(args);
    // The reader counts the carriage return but not the line feed.
    bool fits = length >= 2 && length - 1 < BACKUP_LINE_LIMIT;
    bool plain = fits && memchr(line, '\r', length - 2) == NULL && memchr(line, '\n', length - 2) == NULL;
    if (plain)
    {
        line[length - 2] = '\0';
        plain = MatchSectionHeader(line) == SECTION_COUNT;
        line[length - 2] = '\r';
    }
    if (!readable || !plain)
    {
        SV_TRACE("backup: an entry cannot be written readably: %.60s", line);
        ++tally->unsaved;
        return;
    }
    WriteBytes(file, line, tally);
    ++tally->saved;
}

// The start type of one service key. FALSE when the key has none (not every key under Services
// is a service); a key that exists but cannot be read counts as an entry not saved.
BOOL ReadStartType(const CRegKey& services, const char* name, DWORD* start, BackupTally* tally)
{
    CRegKey service;
    LONG result = service.Open(services, name, KEY_QUERY_VALUE);
    if (result != ERROR_SUCCESS)
    {
        if (result != ERROR_FILE_NOT_FOUND)
        {
            SV_TRACE("backup: cannot open service %s (error %ld)", name, result);
            ++tally->unsaved;
        }
        return FALSE;
    }
    *start = 0;
    DWORD size = sizeof(*start);
    return RegQueryValueExA(service, kStartValue, NULL, NULL, reinterpret_cast<BYTE*>(start), &size) ==
           ERROR_SUCCESS;
}

// Buffers for the longest value name and data of a key, from the key's own figures: no value of
// the key can end the listing by not fitting. A value that grows meanwhile is counted, not lost
// silently.
class CValueBuffers
{
public:
    BOOL Allocate(const CRegKey& key, BOOL withData)
    {
        DWORD maxName = 0;
        DWORD maxData = 0;
        if (RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &maxName, &maxData, NULL, NULL) !=
            ERROR_SUCCESS)
            return FALSE;
        // Names are counted in characters; in a double-byte code page a character may take two.
        m_nameSize = 2 * (maxName + 1);
        m_dataSize = withData ? maxData + 2 : 0;
        return m_name.Allocate(m_nameSize) && (!withData || m_data.Allocate(m_dataSize));
    }
    char* Name() const { return m_name.As<char>(); }
    char* Data() const { return m_data.As<char>(); }
    DWORD NameSize() const { return m_nameSize; }
    DWORD DataSize() const { return m_dataSize; }

private:
    CHeapBlock m_name;
    CHeapBlock m_data;
    DWORD m_nameSize = 0;
    DWORD m_dataSize = 0;
};

void WriteRunKeyEntries(HANDLE file, const AutoRunLocation& location, BackupTally* tally)
{
    CRegKey key;
    LONG result = key.Open(location.root, location.path, KEY_READ);
    if (result != ERROR_SUCCESS)
    {
        SV_TRACE("backup: no Run key %s (error %ld)", location.path, result);
        return;
    }
    CValueBuffers buffers;
    if (!buffers.Allocate(key, TRUE))
    {
        SV_TRACE("backup: cannot size the values of %s", location.path);
        ++tally->unsaved;
        return;
    }
    for (DWORD index = 0;; ++index)
    {
        // The data is written as text, whatever its type: up to its first zero byte.
        result = key.EnumValue(index, buffers.Name(), buffers.NameSize(), buffers.Data(), buffers.DataSize());
        if (result == ERROR_MORE_DATA)
        {
            ++tally->unsaved;
            continue;
        }
        if (result != ERROR_SUCCESS)
            break;
        const char* name = buffers.Name();
        // The reader takes the name up to the first "=".
        WriteEntry(file, tally, strchr(name, '=') == NULL, "%d%s=%s\r\n", location.digit, name, buffers.Data());
    }
}

// Restoring

enum { START_TYPE_TEXT_MAX = 16 };

// A start type as the writer writes it ("%d" of the value); anything else is refused, so a
// damaged line cannot set a service to boot start.
BOOL ParseStartType(const char* text, DWORD* start)
{
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (digits[0] < '0' || digits[0] > '9' || strlen(text) > START_TYPE_TEXT_MAX)
        return FALSE;
    for (const char* p = digits; *p; ++p)
        if (*p < '0' || *p > '9')
            return FALSE;
    errno = 0;
    long value = strtol(text, NULL, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return FALSE;
    *start = static_cast<DWORD>(static_cast<int>(value));
    return TRUE;
}

// A name from a file that becomes part of a registry path must stay one key below its parent.
bool IsSingleKeyName(const char* name)
{
    return name[0] != '\0' && strchr(name, '\\') == NULL;
}

bool RestoreServiceEntry(const char* line)
{
    const char* equals = strchr(line, '=');
    if (!equals)
        return false;
    char name[BACKUP_LINE_LIMIT];
    CopyText(name, static_cast<size_t>(equals - line) + 1, line);
    DWORD start = 0;
    if (!IsSingleKeyName(name) || !ParseStartType(equals + 1, &start))
    {
        SV_TRACE("restore: service line refused: %.60s", line);
        return false;
    }
    char path[kPathSize];
    FormatText(path, sizeof(path), "%s\\%s", kServicesKey, name);
    RepairResult result = RepairSetRegDword(HKEY_LOCAL_MACHINE, path, kStartValue, start);
    // The service is gone: nothing to restore, and no key is made for it.
    return result.Done() || (result.outcome == REPAIR_NOT_OPENED && result.error == ERROR_FILE_NOT_FOUND);
}

// The type a restored Run value is written with: the file holds no type, so a value that exists
// keeps its own text type (an expandable command line stays expandable); others become REG_SZ.
DWORD RunValueType(const CRegKey& key, const char* name)
{
    DWORD type = REG_NONE;
    if (RegQueryValueExA(key, name, NULL, &type, NULL, NULL) == ERROR_SUCCESS &&
        (type == REG_EXPAND_SZ || type == REG_MULTI_SZ))
        return type;
    return REG_SZ;
}

bool RestoreAutoRunEntry(const char* line)
{
    const char* equals = strchr(line, '=');
    const AutoRunLocation* location = FindAutoRunLocation(line[0]);
    if (!equals || !location || equals == line)
        return false;
    char name[BACKUP_LINE_LIMIT];
    CopyText(name, static_cast<size_t>(equals - (line + 1)) + 1, line + 1);
    // Data up to the carriage return, and room for the zero (or two, for a string list) after it.
    char data[BACKUP_LINE_LIMIT + 2] = {0};
    CopyText(data, sizeof(data) - 1, equals + 1);
    data[strcspn(data, "\r")] = '\0';

    DWORD type = REG_SZ;
    {
        CRegKey key;
        if (key.Open(location->root, location->path, KEY_QUERY_VALUE) != ERROR_SUCCESS)
            return false;
        type = RunValueType(key, name);
    }
    DWORD bytes = static_cast<DWORD>(strlen(data) + (type == REG_MULTI_SZ ? 2 : 1));
    return RepairSetRegValue(location->root, location->path, name, type, data, bytes).Done();
}

bool RestoreBhoEntry(const char* line)
{
    if (!IsSingleKeyName(line))
    {
        SV_TRACE("restore: helper object line refused: %.60s", line);
        return false;
    }
    return RepairCreateRegKey(HKEY_LOCAL_MACHINE, kBhoKey, line).Done();
}

bool RestoreToolbarEntry(const char* line)
{
    if (line[0] == '\0')
        return false;
    const BYTE zero = 0;
    return RepairSetRegValue(HKEY_LOCAL_MACHINE, kToolbarKey, line, REG_BINARY, &zero, sizeof(zero)).Done();
}

// One section, from after its header: every entry line goes to `restore`, which answers false
// when the entry could not be restored.
void ReadSection(CBackupLineSource& lines, SettingsSection section, RestoreTally* tally,
                 bool (*restore)(const char* line))
{
    for (;;)
    {
        CBackupLineSource::Kind kind = lines.Next();
        if (kind == CBackupLineSource::LINE_END)
            return;
        if (kind == CBackupLineSource::LINE_TEXT)
        {
            SettingsSection header = MatchSectionHeader(lines.Text());
            if (header == section)
                return;
            // A section without its closing line: the next header must not be taken for an
            // entry of this one (a toolbar name made into a helper object key).
            if (header != SECTION_COUNT)
            {
                lines.PutBack();
                return;
            }
        }
        ++tally->entries;
        if (kind != CBackupLineSource::LINE_TEXT || !restore(lines.Text()))
            ++tally->failed;
    }
}
}

const char* SectionHeader(SettingsSection section)
{
    return section >= 0 && section < SECTION_COUNT ? kHeaders[section] : "";
}

const AutoRunLocation* FindAutoRunLocation(char digit)
{
    for (const AutoRunLocation& location : kAutoRunLocations)
        if (digit == '0' + location.digit)
            return &location;
    return NULL;
}

SettingsSection MatchSectionHeader(const char* line)
{
    if (!strchr(line, '['))
        return SECTION_COUNT;
    for (int section = 0; section < SECTION_COUNT; ++section)
        if (_stricmp(line, kHeaders[section]) == 0)
            return static_cast<SettingsSection>(section);
    return SECTION_COUNT;
}

// ---------------------------------------------------------------------------------------------
// Section writers

void WriteServiceSection(HANDLE file, BackupTally* tally)
{
    WriteHeader(file, SECTION_SERVICE, tally);
    CRegKey services;
    LONG result = services.Open(HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ);
    if (result == ERROR_SUCCESS)
    {
        char name[kKeyNameSize];
        for (DWORD index = 0;; ++index)
        {
            result = services.EnumKey(index, name, sizeof(name));
            if (result == ERROR_MORE_DATA)
            {
                ++tally->unsaved;
                continue;
            }
            if (result != ERROR_SUCCESS)
                break;
            DWORD start = 0;
            if (ReadStartType(services, name, &start, tally))
                WriteEntry(file, tally, strchr(name, '=') == NULL, "%s=%d\r\n", name, static_cast<int>(start));
        }
    }
    else
    {
        SV_TRACE("backup: cannot open the services key (error %ld)", result);
    }
    WriteHeader(file, SECTION_SERVICE, tally);
}

void WriteAutoRunSection(HANDLE file, BackupTally* tally)
{
    WriteHeader(file, SECTION_AUTORUN, tally);
    for (const AutoRunLocation& location : kAutoRunLocations)
        WriteRunKeyEntries(file, location, tally);
    WriteHeader(file, SECTION_AUTORUN, tally);
}

void WriteBhoSection(HANDLE file, BackupTally* tally)
{
    WriteHeader(file, SECTION_BHO, tally);
    CRegKey objects;
    if (objects.Open(HKEY_LOCAL_MACHINE, kBhoKey, KEY_READ) == ERROR_SUCCESS)
    {
        char name[kKeyNameSize];
        for (DWORD index = 0;; ++index)
        {
            LONG result = objects.EnumKey(index, name, sizeof(name));
            if (result == ERROR_MORE_DATA)
            {
                ++tally->unsaved;
                continue;
            }
            if (result != ERROR_SUCCESS)
                break;
            WriteEntry(file, tally, true, "%s\r\n", name);
        }
    }
    WriteHeader(file, SECTION_BHO, tally);
}

void WriteToolbarSection(HANDLE file, BackupTally* tally)
{
    WriteHeader(file, SECTION_TOOLBAR, tally);
    CRegKey toolbar;
    CValueBuffers buffers;
    if (toolbar.Open(HKEY_LOCAL_MACHINE, kToolbarKey, KEY_READ) == ERROR_SUCCESS && buffers.Allocate(toolbar, FALSE))
    {
        for (DWORD index = 0;; ++index)
        {
            LONG result = toolbar.EnumValue(index, buffers.Name(), buffers.NameSize(), NULL, 0);
            if (result == ERROR_MORE_DATA)
            {
                ++tally->unsaved;   // a name that grew meanwhile may hold "{"
                continue;
            }
            if (result != ERROR_SUCCESS)
                break;
            if (strchr(buffers.Name(), '{'))
                WriteEntry(file, tally, true, "%s\r\n", buffers.Name());
        }
    }
    WriteHeader(file, SECTION_TOOLBAR, tally);
}

void WriteSettingsBackup(HANDLE file, BackupTally* tally)
{
    WriteServiceSection(file, tally);
    WriteAutoRunSection(file, tally);
    WriteBhoSection(file, tally);
    WriteToolbarSection(file, tally);
}

// ---------------------------------------------------------------------------------------------
// Reading

CBackupLineSource::CBackupLineSource(HANDLE file) : m_reader(file), m_last(LINE_END), m_putBack(false)
{
    m_line[0] = '\0';
}

CBackupLineSource::Kind CBackupLineSource::Next()
{
    if (m_putBack)
    {
        m_putBack = false;
        return m_last;
    }
    m_last = Read();
    return m_last;
}

CBackupLineSource::Kind CBackupLineSource::Read()
{
    int length = 0;
    memset(m_line, 0, sizeof(m_line));
    if (!m_reader.Next(m_line, BACKUP_LINE_LIMIT, &length) || length == 0)
        return LINE_END;
    if (length >= BACKUP_LINE_LIMIT)
    {
        SkipRestOfLine();
        return LINE_BAD;
    }
    m_line[length] = '\0';   // the line feed
    if (memchr(m_line, '\0', static_cast<size_t>(length)))
        return LINE_BAD;
    if (m_line[length - 1] == '\r')
        m_line[length - 1] = '\0';
    return LINE_TEXT;
}

void CBackupLineSource::SkipRestOfLine()
{
    int length = BACKUP_LINE_LIMIT;
    while (length >= BACKUP_LINE_LIMIT && m_reader.Next(m_line, BACKUP_LINE_LIMIT, &length))
    {
    }
    memset(m_line, 0, sizeof(m_line));
}

void ReadServiceSection(CBackupLineSource& lines, RestoreTally* tally)
{
    ReadSection(lines, SECTION_SERVICE, tally, RestoreServiceEntry);
}

void ReadAutoRunSection(CBackupLineSource& lines, RestoreTally* tally)
{
    ReadSection(lines, SECTION_AUTORUN, tally, RestoreAutoRunEntry);
}

void ReadBhoSection(CBackupLineSource& lines, RestoreTally* tally)
{
    ReadSection(lines, SECTION_BHO, tally, RestoreBhoEntry);
}

void ReadToolbarSection(CBackupLineSource& lines, RestoreTally* tally)
{
    ReadSection(lines, SECTION_TOOLBAR, tally, RestoreToolbarEntry);
}

void RestoreSettingsBackup(HANDLE file, RestoreTally* tally)
{
    static void (*const kReaders[SECTION_COUNT])(CBackupLineSource&, RestoreTally*) = {
        ReadServiceSection, ReadAutoRunSection, ReadBhoSection, ReadToolbarSection};
    CBackupLineSource lines(file);
    for (;;)
    {
        CBackupLineSource::Kind kind = lines.Next();
        if (kind == CBackupLineSource::LINE_END)
            return;
        if (kind != CBackupLineSource::LINE_TEXT)
            continue;
        SettingsSection section = MatchSectionHeader(lines.Text());
        if (section == SECTION_COUNT)
            continue;
        ++tally->sections;
        kReaders[section](lines, tally);
    }
}

BOOL HasSettingsSection(HANDLE file)
{
    CBackupLineSource lines(file);
    for (;;)
    {
        CBackupLineSource::Kind kind = lines.Next();
        if (kind == CBackupLineSource::LINE_END)
            return FALSE;
        if (kind == CBackupLineSource::LINE_TEXT && MatchSectionHeader(lines.Text()) != SECTION_COUNT)
            return TRUE;
    }
}
