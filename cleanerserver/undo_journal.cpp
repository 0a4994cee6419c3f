/*
 * Writes a text record of what each change of a cleaner run will remove, before the change is
 * made, and later reads those records back to undo the run. CUndoJournal::Create makes the run's
 * folder and the head of undo.txt. BeginAction then opens each action, and the Save methods add
 * its records and count them. UndoCleanerRun reads and checks the whole journal through
 * ReadJournal, SplitFields and ReadRecord, and refuses on any bad line. Otherwise it hands each
 * action to UndoAction, newest first, which puts back values, keys, files, services and hosts
 * lines and reports each step.
 */
#include "cleanerserver/undo_journal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "base/folders.h"
#include "base/regutil.h"
#include "cleanerserver/cleaner_messages.h"
#include "cleanerserver/hosts_file.h"

namespace
{
const char kJournalName[] = "undo.txt";
const char kFirstLine[] = "Sentrova-Undo: 1";
const DWORD kJournalMaxBytes = 64 * 1024 * 1024;

std::string Number(unsigned long long value)
{
    char text[24];
    // 24 characters hold the 20 digits of the largest 64-bit value and the terminator.
    snprintf(text, sizeof(text), "%llu", value);
    return text;
}

std::string Count(unsigned long long count, const char* one, const char* many)
{
    return Number(count) + " " + (count == 1 ? one : many);
}

std::string Hex32(DWORD value)
{
    char text[12];
    // Padded to eight digits, so that HexTime always gives the 16 digits ParseTime requires.
    snprintf(text, sizeof(text), "%08lX", static_cast<unsigned long>(value));
    return text;
}

std::string HexTime(const FILETIME& time)
{
    return Hex32(time.dwHighDateTime) + Hex32(time.dwLowDateTime);
}

std::string HexBytes(const BYTE* data, DWORD size)
{
    // No bytes are written as "-", which ParseHexBytes reads back as empty data.
    if (size == 0)
        return "-";
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(size) * 2, '0');
    for (DWORD i = 0; i < size; ++i)
    {
        text[i * 2] = kDigits[data[i] >> 4];
        text[i * 2 + 1] = kDigits[data[i] & 15];
    }
    return text;
}

std::string KeyText(HKEY root, const std::string& path)
{
    return std::string(RegistryRootName(root)) + "\\" + path;
}

std::string ValueText(const std::string& key, const std::string& name)
{
    // An empty name is the key's default value, shown as "(default)" in messages only.
    return key + "\\" + (name.empty() ? std::string("(default)") : name);
}

// ---- Reading records ---------------------------------------------------------------------------

struct CField
{
    std::string text;
    bool quoted;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Fields are separated by blanks. A field starting with a quotation mark runs to the next single
// quotation mark, and a doubled one inside stands for one: "say ""hi""" gives say "hi". A quoted
// field that is never closed makes the whole line fail.
BOOL SplitFields(const std::string& line, std::vector<CField>* fields)
{
    size_t at = 0;
    while (at < line.size())
    {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at == line.size())
            break;
        CField field;
        field.quoted = line[at] == '"';
        if (!field.quoted)
        {
            size_t start = at;
            while (at < line.size() && !IsBlank(line[at]))
                ++at;
            field.text = line.substr(start, at - start);
        }
        else
        {
            ++at;
            bool closed = false;
            while (at < line.size())
            {
                if (line[at] == '"')
                {
                    if (at + 1 < line.size() && line[at + 1] == '"')
                    {
                        field.text += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    closed = true;
                    break;
                }
                field.text += line[at++];
            }
            if (!closed)
                return FALSE;
        }
        fields->push_back(field);
    }
    return TRUE;
}

BOOL ParseUnsigned(const std::string& text, int base, unsigned long long* value)
{
    // A decimal 64-bit value has at most 20 digits, so anything longer is refused before strtoull
    // sees it.
    if (text.empty() || text.size() > 20)
        return FALSE;
    char* end = NULL;
    *value = strtoull(text.c_str(), &end, base);
    // strtoull accepts a sign and negates the value, so signs are refused here. The end must reach
    // the terminator, so "12x" fails.
    return end && *end == '\0' && text[0] != '-' && text[0] != '+';
}

BOOL ParseHexBytes(const std::string& text, std::string* bytes)
{
    bytes->clear();
    if (text == "-")
        return TRUE;
    // Two hex digits per byte: "433A" gives the bytes 0x43 and 0x3A, and an odd length is refused.
    if (text.size() % 2 != 0)
        return FALSE;
    for (size_t i = 0; i < text.size(); i += 2)
    {
        unsigned long long value = 0;
        if (!ParseUnsigned(text.substr(i, 2), 16, &value))
            return FALSE;
        bytes->push_back(static_cast<char>(value));
    }
    return TRUE;
}

BOOL ParseTime(const std::string& text, FILETIME* time)
{
    unsigned long long value = 0;
    if (text.size() != 16 || !ParseUnsigned(text, 16, &value))
        return FALSE;
    // The first eight digits are the high half, matching HexTime, which writes dwHighDateTime
    // first.
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
    time->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFF);
    return TRUE;
}

// A saved registry path ("HKLM\SOFTWARE\...") into its root and the rest.
BOOL ParseKeyField(const CField& field, HKEY* root, std::string* path)
{
    size_t slash = field.text.find('\\');
    // The field must be quoted and have text after its first backslash, so "HKLM\" alone is
    // refused. An unknown root name makes RegistryRootOf give NULL, which fails the parse.
    if (!field.quoted || slash == std::string::npos || slash + 1 == field.text.size())
        return FALSE;
    *root = RegistryRootOf(field.text.substr(0, slash).c_str());
    *path = field.text.substr(slash + 1);
    return *root != NULL;
}

// One record of the journal, checked when read so that undo starts only on a whole journal.
struct CRecord
{
    std::string kind;
    HKEY root = NULL;
    std::string path;          // key path, file path, service name or hosts file
    std::string name;          // value name; file copy name; hosts line text
    std::string data;          // value bytes; hosts replacement
    DWORD number = 0;          // value type, attributes, start type, line index, process id
    bool flag = false;         // service running; hosts line removed
    FILETIME times[3];         // created, accessed, written
};

struct CActionRecords
{
    std::string keyword;
    std::vector<CRecord> records;
};

bool FieldsAre(const std::vector<CField>& fields, size_t count)
{
    return fields.size() == count;
}

BOOL ReadRecord(const std::vector<CField>& fields, CRecord* record)
{
    record->kind = fields[0].text;
    unsigned long long number = 0;
    const std::string& kind = record->kind;
    // Each kind demands its exact field count; a known kind with the wrong count falls through to
    // the FALSE at the end.
    if (kind == "Value" && FieldsAre(fields, 5))
    {
        if (!ParseKeyField(fields[1], &record->root, &record->path) || !fields[2].quoted)
            return FALSE;
        record->name = fields[2].text;
        if (!ParseUnsigned(fields[3].text, 10, &number) || number > 0xFFFFFFFF)
            return FALSE;
        record->number = static_cast<DWORD>(number);
        return ParseHexBytes(fields[4].text, &record->data);
    }
    if (kind == "NoValue" && FieldsAre(fields, 3))
    {
        if (!ParseKeyField(fields[1], &record->root, &record->path) || !fields[2].quoted)
            return FALSE;
        record->name = fields[2].text;
        return TRUE;
    }
    if (kind == "Key" && FieldsAre(fields, 2))
        return ParseKeyField(fields[1], &record->root, &record->path);
    if (kind == "File" && FieldsAre(fields, 7))
    {
        record->path = fields[1].text;
        record->name = fields[2].text;
        // The copy is a file of the run's own folder, never a path elsewhere.
        if (!fields[1].quoted || !fields[2].quoted || record->name.empty() ||
            record->name.find_first_of("\\/:") != std::string::npos || record->name[0] == '.')
            return FALSE;
        // Attributes are hexadecimal, as SaveFile writes them with Hex32, unlike the decimal
        // numbers of the other kinds.
        if (!ParseUnsigned(fields[3].text, 16, &number) || number > 0xFFFFFFFF)
            return FALSE;
        record->number = static_cast<DWORD>(number);
        return ParseTime(fields[4].text, &record->times[0]) && ParseTime(fields[5].text, &record->times[1]) &&
               ParseTime(fields[6].text, &record->times[2]);
    }
    if (kind == "Service" && FieldsAre(fields, 4))
    {
        record->path = fields[1].text;
        // The start type may not exceed SERVICE_DISABLED, the highest start-type value.
        if (!fields[1].quoted || !ParseUnsigned(fields[2].text, 10, &number) || number > SERVICE_DISABLED)
            return FALSE;
        record->number = static_cast<DWORD>(number);
        record->flag = fields[3].text == "running";
        // Only the two words that SaveService writes are accepted.
        return record->flag || fields[3].text == "stopped";
    }
    if (kind == "HostsLine" && FieldsAre(fields, 5))
    {
        record->path = fields[1].text;
        record->name = fields[3].text;
        record->data = fields[4].text;
        // An unquoted "-" means the line was removed. A quoted "-" is a replacement line whose
        // text is a dash.
        record->flag = !fields[4].quoted && fields[4].text == "-";
        if (!fields[1].quoted || !fields[3].quoted || (!record->flag && !fields[4].quoted))
            return FALSE;
        // Capped at 0x7FFFFFFF, so the index stays positive when it is used as a signed offset
        // into the lines.
        if (!ParseUnsigned(fields[2].text, 10, &number) || number > 0x7FFFFFFF)
            return FALSE;
        record->number = static_cast<DWORD>(number);
        return TRUE;
    }
    if (kind == "Process" && FieldsAre(fields, 3))
    {
        record->path = fields[1].text;
        if (!fields[1].quoted || !ParseUnsigned(fields[2].text, 10, &number) || number > 0xFFFFFFFF)
            return FALSE;
        record->number = static_cast<DWORD>(number);
        return TRUE;
    }
    return FALSE;
}

BOOL ReadJournal(const std::string& path, std::vector<CActionRecords>* actions)
{
    CHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             NULL));
    if (!file.IsValid())
        return FALSE;
    LARGE_INTEGER size;
    // An empty file, or one larger than kJournalMaxBytes, is refused before any byte is read.
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > kJournalMaxBytes)
        return FALSE;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // The whole file is read in one call, and a short read counts as failure.
    if (!ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, NULL) || read != bytes.size())
        return FALSE;
    size_t start = 0;
    int number = 0;
    while (start < bytes.size())
    {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            return FALSE;   // a run that stopped in the middle of a record
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        // Write ends records with CR LF; the CR is stripped so that SplitFields never sees it.
        if (!line.empty() && line[line.size() - 1] == '\r')
            line.erase(line.size() - 1);
        ++number;
        // The first line must be exactly the head that Create writes.
        if (number == 1)
        {
            if (line != kFirstLine)
                return FALSE;
            continue;
        }
        std::vector<CField> fields;
        if (!SplitFields(line, &fields) || fields.empty())
            return FALSE;
        // The cleaner line names the run for people; undo does not use it.
        if (fields[0].text == "Cleaner:")
            continue;
        if (fields[0].text == "Action")
        {
            // An Action line has three fields, the word, the cleaner's line number and the
            // keyword, and only the keyword is kept.
            if (fields.size() != 3)
                return FALSE;
            CActionRecords action;
            action.keyword = fields[2].text;
            actions->push_back(action);
            continue;
        }
        CRecord record;
        // A record before any Action line, or one that does not parse, rejects the whole journal,
        // so undo never starts on part of it.
        if (actions->empty() || !ReadRecord(fields, &record))
            return FALSE;
        actions->back().records.push_back(record);
    }
    return number > 0;
}

// ---- Putting things back -----------------------------------------------------------------------

struct CUndoContext
{
    std::string folder;
    CleanerProgressFn progress;
    CUndoCounts* counts;
};

void Say(const CUndoContext& context, const std::string& text)
{
    // progress may be NULL; the message is then dropped.
    if (context.progress)
        context.progress(text.c_str());
}

void Done(const CUndoContext& context, const std::string& text)
{
    // Each put-back step counts once, either in restored or in failed.
    ++context.counts->restored;
    Say(context, text);
}

void Failed(const CUndoContext& context, const std::string& what, DWORD error)
{
    ++context.counts->failed;
    Say(context, "Could not put back " + what + ": " + SystemErrorText(error));
}

DWORD PutBackValue(const CRecord& record)
{
    CRegKey key;
    // Create makes the key again when the change removed it, and opens it when it still exists.
    LONG status = key.Create(record.root, record.path.c_str(), KEY_ALL_ACCESS);
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    // Empty data is passed as NULL with size 0, giving a zero-length value of the saved type.
    const BYTE* data = record.data.empty() ? NULL : reinterpret_cast<const BYTE*>(record.data.data());
    return static_cast<DWORD>(RegSetValueExA(key, record.name.c_str(), 0, record.number, data,
                                             static_cast<DWORD>(record.data.size())));
}

DWORD DeleteWrittenValue(const CRecord& record)
{
    CRegKey key;
    LONG status = key.Open(record.root, record.path.c_str(), KEY_ALL_ACCESS);
    // A key or value that is already gone leaves nothing to undo, so both cases count as success.
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    status = key.DeleteValue(record.name.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

DWORD PutBackKey(const CRecord& record)
{
    CRegKey key;
    // Only makes the key; its values come back from their own Value records.
    return static_cast<DWORD>(key.Create(record.root, record.path.c_str(), KEY_ALL_ACCESS));
}

DWORD PutBackFile(const CUndoContext& context, const CRecord& record)
{
    std::string copy = context.folder + "\\" + record.name;
    // FALSE lets the copy in the run's folder overwrite whatever stands at the path now.
    if (!CopyFileA(copy.c_str(), record.path.c_str(), FALSE))
        return GetLastError();
    CHandle file(CreateFileA(record.path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    // Times and attributes are set after the copy, and their failures are not reported, since the
    // content is already back.
    if (file.IsValid())
        SetFileTime(file, &record.times[0], &record.times[1], &record.times[2]);
    file.Close();
    // A saved attribute value of 0 is written as FILE_ATTRIBUTE_NORMAL.
    SetFileAttributesA(record.path.c_str(), record.number ? record.number : FILE_ATTRIBUTE_NORMAL);
    return ERROR_SUCCESS;
}

DWORD PutBackService(const CRecord& record)
{
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    if (!manager.IsValid())
        return GetLastError();
    CServiceHandle service(OpenServiceA(manager, record.path.c_str(), SERVICE_ALL_ACCESS));
    if (!service.IsValid())
        return GetLastError();
    // Only the start type changes; every other setting is passed as SERVICE_NO_CHANGE or NULL.
    if (!ChangeServiceConfigA(service, SERVICE_NO_CHANGE, record.number, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL,
                              NULL, NULL, NULL))
        return GetLastError();
    // The service is started only when it was running before, and one that is already running
    // counts as put back.
    if (record.flag && !StartServiceA(service, 0, NULL) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
        return GetLastError();
    return ERROR_SUCCESS;
}

// The lines of one action, in the order they were saved (lowest first): a removed line goes
// back at its place; a changed one is put back where its replacement still stands, otherwise
// beside it.
DWORD PutBackHostsLines(const std::vector<CRecord>& records, size_t* count)
{
    CHostsText hosts;
    DWORD error = 0;
    // All records of one action are taken as one file, and the path of the first is loaded.
    if (!hosts.Load(records[0].path, &error))
        return error;
    std::vector<std::string>& lines = hosts.Lines();
    for (const CRecord& record : records)
    {
        // Indexes past the end are clamped to it: a line saved at index 9 of a file that now has 5
        // lines is appended.
        size_t index = record.number < lines.size() ? record.number : lines.size();
        // A changed line whose replacement still stands at its index is overwritten. A removed
        // line, or a changed one whose replacement is no longer there, is inserted at the index.
        if (!record.flag && index < lines.size() && lines[index] == record.data)
            lines[index] = record.name;
        else
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), record.name);
        ++*count;
    }
    return hosts.Save(&error) ? ERROR_SUCCESS : error;
}

// Undoes one action from its records.
void UndoAction(const CUndoContext& context, const CActionRecords& action)
{
    std::vector<CRecord> hostsLines;
    size_t keys = 0;
    size_t values = 0;
    DWORD treeError = ERROR_SUCCESS;
    std::string treeName;
    for (const CRecord& record : action.records)
    {
        // Only registry records carry a root; the others get an empty key text.
        std::string key = record.root ? KeyText(record.root, record.path) : std::string();
        if (record.kind == "Value" || record.kind == "Key")
        {
            DWORD error = record.kind == "Value" ? PutBackValue(record) : PutBackKey(record);
            // For DeleteKey, every key and value is counted and a single message covers the whole
            // tree. It is named after the first record's key and carries the first error seen.
            if (action.keyword == "DeleteKey")
            {
                if (treeName.empty())
                    treeName = key;
                (record.kind == "Value" ? values : keys) += 1;
                if (error != ERROR_SUCCESS && treeError == ERROR_SUCCESS)
                    treeError = error;
                continue;
            }
            std::string what = "value " + ValueText(key, record.name);
            if (error == ERROR_SUCCESS)
                Done(context, "Put back " + what + ".");
            else
                Failed(context, what, error);
        }
        else if (record.kind == "NoValue")
        {
            DWORD error = DeleteWrittenValue(record);
            std::string what = "value " + ValueText(key, record.name);
            if (error == ERROR_SUCCESS)
                Done(context, "Removed " + what + ", which the cleaner had written.");
            else
                Failed(context, what, error);
        }
        else if (record.kind == "File")
        {
            DWORD error = PutBackFile(context, record);
            if (error == ERROR_SUCCESS)
                Done(context, "Put back file " + record.path + ".");
            else
                Failed(context, "file " + record.path, error);
        }
        else if (record.kind == "Service")
        {
            DWORD error = PutBackService(record);
            std::string what = "service " + record.path;
            if (error == ERROR_SUCCESS)
                Done(context, "Put back " + what + " (start type " + Number(record.number) +
                                  (record.flag ? ", started again)." : ")."));
            else
                Failed(context, what, error);
        }
        else if (record.kind == "HostsLine")
            hostsLines.push_back(record);
        else if (record.kind == "Process")
            Say(context, "Process " + record.path + " was ended; a process cannot be brought back.");
    }
    if (!treeName.empty())
    {
        if (treeError == ERROR_SUCCESS)
            Done(context, "Put back key " + treeName + " (" + Count(keys, "key", "keys") + ", " +
                              Count(values, "value", "values") + ").");
        else
            Failed(context, "key " + treeName, treeError);
    }
    // All hosts lines of the action are put back with one load and one save, so one message and
    // one count cover them.
    if (!hostsLines.empty())
    {
        size_t count = 0;
        DWORD error = PutBackHostsLines(hostsLines, &count);
        if (error == ERROR_SUCCESS)
            Done(context, "Put back " + Count(count, "line", "lines") + " of the hosts file.");
        else
            Failed(context, "the hosts file's lines", error);
    }
}
}

// Example: a"b becomes "a""b", which SplitFields reads back as a"b.
std::string QuoteField(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text)
    {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

BOOL CUndoJournal::Create(const CCleaner& cleaner, const char* fileName)
{
    if (!EnsureBackupFolder())
        return FALSE;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char base[MAX_PATH];
    // The name holds the cleaner id and unpadded local time fields, so two runs of one cleaner
    // within the same second share this base.
    snprintf(base, sizeof(base), "%s\\Cleaner-%ld-%u-%u-%u-%u-%u-%u", kBackupFolder, static_cast<long>(cleaner.id),
             now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    // Two runs within a second get folders of their own.
    for (int attempt = 1; attempt <= 100 && m_folder.empty(); ++attempt)
    {
        // Tries the base, then base-2 up to base-100. Any error other than ERROR_ALREADY_EXISTS
        // stops Create at once.
        std::string folder = attempt == 1 ? std::string(base) : std::string(base) + "-" + Number(attempt);
        if (CreateDirectoryA(folder.c_str(), NULL))
            m_folder = folder;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            return FALSE;
    }
    if (m_folder.empty())
        return FALSE;
    std::string path = m_folder + "\\" + kJournalName;
    // CREATE_NEW never opens an existing journal.
    m_file.Reset(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             NULL));
    if (!m_file.IsValid())
    {
        // The new, still empty folder is removed again when the journal cannot be made.
        RemoveDirectoryA(m_folder.c_str());
        return FALSE;
    }
    // The head is the first line, then the cleaner's id, quoted name and quoted file name; neither
    // counts as a record.
    return Write(kFirstLine) && Write("Cleaner: " + Number(static_cast<unsigned long long>(cleaner.id)) + " " +
                                      QuoteField(cleaner.name) + " " + QuoteField(fileName));
}

void CUndoJournal::DiscardIfEmpty()
{
    // Only a journal without records is removed, and a run whose Create made no folder has nothing
    // to remove.
    if (m_records > 0 || m_folder.empty())
        return;
    // The handle is closed first: the journal was opened without delete sharing, so DeleteFileA
    // would fail while it is open.
    m_file.Close();
    DeleteFileA((m_folder + "\\" + kJournalName).c_str());
    RemoveDirectoryA(m_folder.c_str());
}

BOOL CUndoJournal::Write(const std::string& record)
{
    std::string line = record + "\r\n";
    DWORD written = 0;
    // A partial write counts as failure, so the caller leaves alone whatever it could not record.
    return WriteFile(m_file, line.data(), static_cast<DWORD>(line.size()), &written, NULL) && written == line.size();
}

BOOL CUndoJournal::BeginAction(const CCleanerAction& action)
{
    // The cleaner's line number and keyword start the action's group; ReadJournal keeps only the
    // keyword.
    return Write("Action " + Number(static_cast<unsigned long long>(action.line)) + " " + ActionKeyword(action.kind));
}

BOOL CUndoJournal::SaveValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                             const BYTE* data, DWORD size)
{
    ++m_records;
    return Write("Value " + QuoteField(KeyText(root, path)) + " " + QuoteField(name) + " " + Number(type) + " " +
                 HexBytes(data, size));
}

BOOL CUndoJournal::SaveNoValue(HKEY root, const std::string& path, const std::string& name)
{
    ++m_records;
    return Write("NoValue " + QuoteField(KeyText(root, path)) + " " + QuoteField(name));
}

BOOL CUndoJournal::SaveKey(HKEY root, const std::string& path)
{
    ++m_records;
    return Write("Key " + QuoteField(KeyText(root, path)));
}

BOOL CUndoJournal::SaveFile(const std::string& path, DWORD* error)
{
    WIN32_FILE_ATTRIBUTE_DATA info;
    // Attributes and times are read before the copy, so the record keeps those of the original.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info))
    {
        *error = GetLastError();
        return FALSE;
    }
    // Copies are numbered within the run, as file-1.bin, file-2.bin and so on. Such a bare name is
    // the only kind ReadRecord accepts.
    std::string name = "file-" + Number(static_cast<unsigned long long>(++m_copies)) + ".bin";
    std::string copy = m_folder + "\\" + name;
    // TRUE refuses to overwrite an existing copy.
    if (!CopyFileA(path.c_str(), copy.c_str(), TRUE))
    {
        *error = GetLastError();
        return FALSE;
    }
    // The copy is data, not a program: it must not keep the original's hidden or system marks.
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    ++m_records;
    if (!Write("File " + QuoteField(path) + " " + QuoteField(name) + " " + Hex32(info.dwFileAttributes) + " " +
               HexTime(info.ftCreationTime) + " " + HexTime(info.ftLastAccessTime) + " " +
               HexTime(info.ftLastWriteTime)))
    {
        *error = GetLastError();
        return FALSE;
    }
    return TRUE;
}

BOOL CUndoJournal::SaveService(const std::string& name, DWORD startType, bool running)
{
    ++m_records;
    return Write("Service " + QuoteField(name) + " " + Number(startType) + " " + (running ? "running" : "stopped"));
}

BOOL CUndoJournal::SaveHostsLine(const std::string& hostsPath, size_t index, const std::string& original,
                                 bool removed, const std::string& replacement)
{
    ++m_records;
    // A removed line is written as an unquoted "-", which ReadRecord tells apart from a quoted
    // replacement.
    return Write("HostsLine " + QuoteField(hostsPath) + " " + Number(index) + " " + QuoteField(original) + " " +
                 (removed ? std::string("-") : QuoteField(replacement)));
}

BOOL CUndoJournal::SaveProcess(const std::string& path, DWORD processId)
{
    ++m_records;
    return Write("Process " + QuoteField(path) + " " + Number(processId));
}

BOOL UndoCleanerRun(const char* runFolder, CleanerProgressFn progress, CUndoCounts* counts)
{
    // The counts are reset even when the journal then cannot be read.
    counts->restored = 0;
    counts->failed = 0;
    std::vector<CActionRecords> actions;
    CUndoContext context = {runFolder, progress, counts};
    if (!ReadJournal(context.folder + "\\" + kJournalName, &actions))
    {
        Say(context, std::string("Nothing was put back: ") + runFolder + "\\" + kJournalName +
                         " is missing or damaged.");
        return FALSE;
    }
    // Counts down from the last action, so the newest is undone first; an empty list runs the loop
    // no times.
    for (size_t i = actions.size(); i-- > 0;)
        UndoAction(context, actions[i]);
    Say(context, "Undo finished: " + Number(static_cast<unsigned long long>(counts->restored)) + " put back, " +
                     Number(static_cast<unsigned long long>(counts->failed)) + " failed.");
    return TRUE;
}
