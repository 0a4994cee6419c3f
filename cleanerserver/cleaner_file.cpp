/*
 * Parses the text of a cleaner file into a CCleaner, and provides the day and GUID helpers the
 * catalogue uses. ParseCleaner first checks the size and that there is no NUL byte. It then splits
 * the text into lines, requires the exact first line, and reads header lines up to the first empty
 * line, each header once, all four required. Every later line that is not blank or a "#" comment
 * is an action. Tokenize splits it into a keyword and quoted arguments, the keyword table fixes
 * how many arguments it takes, and ReadArguments checks them against the places cleaner_places
 * allows. Days are counted as whole days of FILETIME.
 */
#include "cleanerserver/cleaner_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cleanerserver/cleaner_places.h"

namespace
{
const char kFirstLine[] = "Sentrova-Cleaner: 1";
// 86,400 seconds times 10,000,000 ticks per second gives 864,000,000,000 ticks in a day.
const ULONGLONG kTicksPerDay = 864000000000ULL;   // 100-nanosecond intervals

struct CKeyword
{
    const char* text;
    CleanerActionKind kind;
    // The exact number of arguments an action line must carry; ReadActionLine checks it before
    // ReadArguments indexes into the list.
    int arguments;
};

const CKeyword kKeywords[] = {
    {"DeleteValue", ACTION_DELETE_VALUE, 2},
    {"DeleteKey", ACTION_DELETE_KEY, 1},
    {"DeleteFile", ACTION_DELETE_FILE, 1},
    {"EndProcess", ACTION_END_PROCESS, 1},
    {"StopService", ACTION_STOP_SERVICE, 2},
    {"RestoreAssociation", ACTION_RESTORE_ASSOCIATION, 1},
    {"RemoveHostsEntry", ACTION_REMOVE_HOSTS_ENTRY, 1},
};

struct CRootName
{
    const char* shortName;
    const char* longName;
    HKEY root;
};

const CRootName kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKU", "HKEY_USERS", HKEY_USERS},
};

std::string LineError(int line, const std::string& text)
{
    char number[16];
    snprintf(number, sizeof(number), "%d", line);
    return std::string("line ") + number + ": " + text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Control characters have no place in a cleaner's text; a tab only separates.
bool HasControlCharacter(const std::string& text)
{
    for (char c : text)
    {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

std::string Trim(const std::string& text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// The lines of the file without their line ends (LF or CR LF). FALSE with *error for a line
// that is too long.
BOOL SplitLines(const char* bytes, size_t size, std::vector<std::string>* lines, std::string* error)
{
    size_t start = 0;
    while (start < size)
    {
        const void* found = memchr(bytes + start, '\n', size - start);
        size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - bytes) : size;
        size_t length = end - start;
        if (length > 0 && bytes[start + length - 1] == '\r')
            --length;
        if (length > CLEANER_MAX_LINE)
        {
            *error = LineError(static_cast<int>(lines->size()) + 1, "the line is longer than 1024 characters");
            return FALSE;
        }
        lines->push_back(std::string(bytes + start, length));
        start = end + 1;
    }
    return TRUE;
}

// "Name: value" of the header. FALSE when the line has no ": " after a name of letters and "-".
BOOL SplitHeaderLine(const std::string& line, std::string* name, std::string* value)
{
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return FALSE;
    for (size_t i = 0; i < colon; ++i)
    {
        char c = line[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'))
            return FALSE;
    }
    *name = line.substr(0, colon);
    *value = Trim(line.substr(colon + 1));
    return TRUE;
}

// At most ten digits, gathered in 64 bits so that "9999999999" cannot overflow before the range
// check. Leading zeros are allowed ("0000000042" gives 42), and 0 is refused.
BOOL ParseId(const std::string& text, LONG* id)
{
    if (text.empty() || text.size() > 10)
        return FALSE;
    ULONGLONG value = 0;
    for (char c : text)
    {
        if (!IsDigit(c))
            return FALSE;
        value = value * 10 + static_cast<ULONGLONG>(c - '0');
    }
    if (value < 1 || value > 0x7FFFFFFF)
        return FALSE;
    *id = static_cast<LONG>(value);
    return TRUE;
}

BOOL ParseDate(const std::string& text, CleanerDay* day)
{
    // The shape must be exactly YYYY-MM-DD. The year is tested against 1601 because FILETIME
    // counts from that year, and a month or day of 00 fails the system's conversion as well.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return FALSE;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i != 4 && i != 7 && !IsDigit(text[i]))
            return FALSE;
    }
    SYSTEMTIME date;
    memset(&date, 0, sizeof(date));
    date.wYear = static_cast<WORD>(atoi(text.substr(0, 4).c_str()));
    date.wMonth = static_cast<WORD>(atoi(text.substr(5, 2).c_str()));
    date.wDay = static_cast<WORD>(atoi(text.substr(8, 2).c_str()));
    FILETIME check;
    // The system refuses a day that is not in the calendar (2026-02-30).
    if (date.wYear < 1601 || !SystemTimeToFileTime(&date, &check))
        return FALSE;
    *day = DayOf(date);
    return TRUE;
}

struct CHeader
{
    bool haveId = false;
    bool haveName = false;
    bool haveInstallation = false;
    bool haveMade = false;
};

BOOL ReadHeaderLine(const std::string& line, int number, CCleaner* cleaner, CHeader* seen, std::string* error)
{
    std::string name;
    std::string value;
    if (!SplitHeaderLine(line, &name, &value))
    {
        *error = LineError(number, "expected a header line \"Name: value\" or an empty line before the actions");
        return FALSE;
    }
    if (HasControlCharacter(value))
    {
        *error = LineError(number, "the value holds a control character");
        return FALSE;
    }
    // Each known header points have at its own "seen" flag, so a header given a second time is
    // refused. The unknown-name branch returns before have is read, so have is never null when it
    // is dereferenced.
    bool* have = NULL;
    if (lstrcmpiA(name.c_str(), "Id") == 0)
    {
        have = &seen->haveId;
        if (!ParseId(value, &cleaner->id))
        {
            *error = LineError(number, "the identifier must be a number from 1 to 2147483647");
            return FALSE;
        }
    }
    else if (lstrcmpiA(name.c_str(), "Name") == 0)
    {
        have = &seen->haveName;
        // The name buffer holds CLEANER_NAME_SIZE - 1 characters plus the zero fill, so a stored
        // name is always NUL-terminated.
        if (value.empty() || value.size() > CLEANER_NAME_SIZE - 1)
        {
            *error = LineError(number, "the name must have 1 to 14 characters");
            return FALSE;
        }
        memset(cleaner->name, 0, sizeof(cleaner->name));
        memcpy(cleaner->name, value.data(), value.size());
    }
    else if (lstrcmpiA(name.c_str(), "Installation") == 0)
    {
        have = &seen->haveInstallation;
        if (!IsGuidText(value.c_str()))
        {
            *error = LineError(number, "the installation must be an identifier like {8C1E3B8E-5A0B-4C6F-9E2D-1F0A4B7C3D21}");
            return FALSE;
        }
        memset(cleaner->installation, 0, sizeof(cleaner->installation));
        memcpy(cleaner->installation, value.data(), value.size());
    }
    else if (lstrcmpiA(name.c_str(), "Made") == 0)
    {
        have = &seen->haveMade;
        if (!ParseDate(value, &cleaner->made))
        {
            *error = LineError(number, "the date it was made must be a day of the form 2026-05-04");
            return FALSE;
        }
    }
    else
    {
        *error = LineError(number, "unknown header \"" + name + "\"");
        return FALSE;
    }
    if (*have)
    {
        *error = LineError(number, "the header \"" + name + "\" is given twice");
        return FALSE;
    }
    *have = true;
    return TRUE;
}

// Splits an action line into its keyword and its quoted arguments. A quotation mark inside an
// argument is written twice. FALSE with *why for anything else.
BOOL Tokenize(const std::string& line, std::string* keyword, std::vector<std::string>* arguments, std::string* why)
{
    size_t at = 0;
    while (at < line.size() && !IsBlank(line[at]))
        ++at;
    *keyword = line.substr(0, at);
    while (at < line.size())
    {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        if (at == line.size())
            break;
        if (line[at] != '"')
        {
            *why = "an argument must be in quotation marks";
            return FALSE;
        }
        ++at;
        std::string argument;
        bool closed = false;
        while (at < line.size())
        {
            if (line[at] == '"')
            {
                if (at + 1 < line.size() && line[at + 1] == '"')
                {
                    argument += '"';
                    at += 2;
                    continue;
                }
                ++at;
                closed = true;
                break;
            }
            argument += line[at++];
        }
        if (!closed)
        {
            *why = "a quotation mark is not closed";
            return FALSE;
        }
        // Rejects text stuck to a closing quote, such as "a"b, which would otherwise be read as
        // two arguments.
        if (at < line.size() && !IsBlank(line[at]))
        {
            *why = "arguments must be separated by blanks";
            return FALSE;
        }
        if (HasControlCharacter(argument))
        {
            *why = "an argument holds a control character";
            return FALSE;
        }
        arguments->push_back(argument);
    }
    return TRUE;
}

// "HKLM\Software\Foo" into its root and the path below it.
BOOL SplitRegistryPath(const std::string& text, HKEY* root, std::string* path)
{
    size_t slash = text.find('\\');
    std::string rootName = text.substr(0, slash);
    *root = RegistryRootOf(rootName.c_str());
    if (!*root)
        return FALSE;
    *path = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    return TRUE;
}

BOOL ReadArguments(const CKeyword& keyword, const std::vector<std::string>& arguments, CCleanerAction* action,
                   std::string* why)
{
    // ReadActionLine has already matched the argument count to the keyword table, so arguments[1]
    // is present for every kind that reads it.
    switch (keyword.kind)
    {
    case ACTION_DELETE_VALUE:
    case ACTION_DELETE_KEY:
        if (!SplitRegistryPath(arguments[0], &action->root, &action->target))
        {
            *why = "\"" + arguments[0] + "\" does not start with a registry root key (HKLM, HKCU, HKCR)";
            return FALSE;
        }
        if (keyword.kind == ACTION_DELETE_VALUE)
        {
            action->name = arguments[1];
            if (action->name.size() > 16383)
            {
                *why = "the value name is too long";
                return FALSE;
            }
        }
        return CheckRegistryPlace(keyword.kind, action->root, action->target, why);
    case ACTION_DELETE_FILE:
    case ACTION_END_PROCESS:
        return CheckFilePath(arguments[0], &action->target, why);
    case ACTION_STOP_SERVICE:
        action->target = arguments[0];
        if (lstrcmpiA(arguments[1].c_str(), "disabled") == 0)
            action->startType = SERVICE_DISABLED;
        else if (lstrcmpiA(arguments[1].c_str(), "demand") == 0)
            action->startType = SERVICE_DEMAND_START;
        else
        {
            *why = "the start type must be \"disabled\" or \"demand\", not \"" + arguments[1] + "\"";
            return FALSE;
        }
        return CheckServiceName(action->target, why);
    case ACTION_RESTORE_ASSOCIATION:
    {
        action->target = arguments[0];
        char command[MAX_PATH];
        // The command found is thrown away: the call only confirms that the file type has a known
        // default open command.
        if (!DefaultOpenCommand(action->target.c_str(), command, sizeof(command)))
        {
            *why = "\"" + action->target + "\" is not a file type whose default open command is known";
            return FALSE;
        }
        return TRUE;
    }
    case ACTION_REMOVE_HOSTS_ENTRY:
        action->target = arguments[0];
        return CheckHostName(action->target, why);
    }
    *why = "unknown action";
    return FALSE;
}

BOOL ReadActionLine(const std::string& line, int number, CCleaner* cleaner, std::string* error)
{
    std::string keyword;
    std::vector<std::string> arguments;
    std::string why;
    if (!Tokenize(line, &keyword, &arguments, &why))
    {
        *error = LineError(number, why);
        return FALSE;
    }
    const CKeyword* known = NULL;
    for (const CKeyword& candidate : kKeywords)
    {
        // Keywords match with case: "deletefile" is an unknown action, although header names
        // ignore case.
        if (keyword == candidate.text)
            known = &candidate;
    }
    if (!known)
    {
        *error = LineError(number, "unknown action \"" + keyword + "\"");
        return FALSE;
    }
    if (static_cast<int>(arguments.size()) != known->arguments)
    {
        char text[96];
        snprintf(text, sizeof(text), "%s takes %d argument%s, not %d", known->text, known->arguments,
                 known->arguments == 1 ? "" : "s", static_cast<int>(arguments.size()));
        *error = LineError(number, text);
        return FALSE;
    }
    // The count is checked before the line's arguments are examined, so the 1001st action is
    // refused whatever it holds.
    if (cleaner->actions.size() >= CLEANER_MAX_ACTIONS)
    {
        *error = LineError(number, "a cleaner holds at most 1000 actions");
        return FALSE;
    }
    CCleanerAction action;
    action.kind = known->kind;
    action.line = number;
    // root and startType are set for every action, so the kinds that do not use them still carry
    // defined values.
    action.root = NULL;
    action.startType = 0;
    if (!ReadArguments(*known, arguments, &action, &why))
    {
        *error = LineError(number, why);
        return FALSE;
    }
    cleaner->actions.push_back(action);
    return TRUE;
}
}

// Returns "" for a kind that is not in the keyword table.
const char* ActionKeyword(CleanerActionKind kind)
{
    for (const CKeyword& keyword : kKeywords)
    {
        if (keyword.kind == kind)
            return keyword.text;
    }
    return "";
}

// Only the calendar date is kept: any time of day becomes midnight, and the result is the number
// of whole days since 1601-01-01. A date the system cannot convert gives day 0.
CleanerDay DayOf(const SYSTEMTIME& date)
{
    SYSTEMTIME midnight;
    memset(&midnight, 0, sizeof(midnight));
    midnight.wYear = date.wYear;
    midnight.wMonth = date.wMonth;
    midnight.wDay = date.wDay;
    FILETIME time;
    if (!SystemTimeToFileTime(&midnight, &time))
        return 0;
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<CleanerDay>(ticks.QuadPart / kTicksPerDay);
}

CleanerDay TodayUtc()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return DayOf(now);
}

// The reverse of DayOf: day times ticks per day back into a FILETIME, written as YYYY-MM-DD.
void FormatDay(CleanerDay day, char* text, size_t size)
{
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<ULONGLONG>(day) * kTicksPerDay;
    FILETIME time;
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME date;
    memset(&date, 0, sizeof(date));
    FileTimeToSystemTime(&time, &date);
    snprintf(text, size, "%04u-%02u-%02u", date.wYear, date.wMonth, date.wDay);
}

// Exactly 38 characters: braces and hyphens in the pattern's places, and a hex digit of either
// case wherever the pattern has X.
BOOL IsGuidText(const char* text)
{
    static const char kPattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (!text || strlen(text) != sizeof(kPattern) - 1)
        return FALSE;
    for (size_t i = 0; i < sizeof(kPattern) - 1; ++i)
    {
        char c = text[i];
        if (kPattern[i] == 'X')
        {
            if (!IsDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F'))
                return FALSE;
        }
        else if (c != kPattern[i])
            return FALSE;
    }
    return TRUE;
}

HKEY RegistryRootOf(const char* name)
{
    for (const CRootName& root : kRoots)
    {
        if (lstrcmpiA(name, root.shortName) == 0 || lstrcmpiA(name, root.longName) == 0)
            return root.root;
    }
    return NULL;
}

const char* RegistryRootName(HKEY root)
{
    for (const CRootName& candidate : kRoots)
    {
        if (candidate.root == root)
            return candidate.shortName;
    }
    return "?";
}

// Every field is cleared first, so actions from an earlier parse into the same CCleaner do not
// carry over. The size check repeats the catalogue's limit for callers that pass bytes directly.
BOOL ParseCleaner(const char* bytes, size_t size, CCleaner* cleaner, std::string* error)
{
    cleaner->id = 0;
    memset(cleaner->name, 0, sizeof(cleaner->name));
    memset(cleaner->installation, 0, sizeof(cleaner->installation));
    cleaner->made = 0;
    cleaner->actions.clear();
    if (size > CLEANER_MAX_BYTES)
    {
        *error = "the cleaner is larger than 1 MB";
        return FALSE;
    }
    if (memchr(bytes, 0, size))
    {
        *error = "the cleaner holds a NUL byte: it is not a text file";
        return FALSE;
    }
    std::vector<std::string> lines;
    if (!SplitLines(bytes, size, &lines, error))
        return FALSE;
    if (lines.empty() || lines[0] != kFirstLine)
    {
        *error = LineError(1, "not a Sentrova cleaner (the first line must be \"Sentrova-Cleaner: 1\")");
        return FALSE;
    }
    size_t at = 1;
    CHeader seen;
    // The header ends at the first empty line; line numbers in messages are at + 1, counting from
    // 1.
    for (; at < lines.size() && !lines[at].empty(); ++at)
    {
        if (!ReadHeaderLine(lines[at], static_cast<int>(at) + 1, cleaner, &seen, error))
            return FALSE;
    }
    // Missing headers are reported in a fixed order (Id, Name, Installation, Made), so only the
    // first missing one is named.
    const char* missing = !seen.haveId ? "Id" : !seen.haveName ? "Name" : !seen.haveInstallation ? "Installation"
                                                                        : !seen.haveMade ? "Made" : NULL;
    if (missing)
    {
        *error = std::string("the header \"") + missing + "\" is missing";
        return FALSE;
    }
    for (; at < lines.size(); ++at)
    {
        const std::string& line = lines[at];
        std::string trimmed = Trim(line);
        // Empty lines and comments ("# ...") are allowed between actions.
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // This runs after the trimmed test, so an indented comment such as "  # note" is allowed,
        // while an indented action is refused.
        if (IsBlank(line[0]))
        {
            *error = LineError(static_cast<int>(at) + 1, "an action must start at the beginning of its line");
            return FALSE;
        }
        if (!ReadActionLine(line, static_cast<int>(at) + 1, cleaner, error))
            return FALSE;
    }
    // A file that ends right after its headers, with or without the empty line, is refused here.
    if (cleaner->actions.empty())
    {
        *error = "the cleaner has no actions";
        return FALSE;
    }
    return TRUE;
}
