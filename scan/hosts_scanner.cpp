#include "scan/hosts_scanner.h"

#include <string.h>

#include "base/handles.h"
#include "base/lineio.h"
#include "base/osversion.h"
#include "base/textout.h"
#include "base/buffered_writer.h"

namespace
{
enum
{
    // The reader stores the line feed after the line's bytes, so it must stop one short of the
    // buffer's end; the zero after the line feed ends the text.
    HOSTS_LINE_LIMIT = HOSTS_LINE_SIZE - 1
};

const char kLoopbackAddress[] = "127.0.0.1";

// The address and the first host name of a line, as pieces of the line buffer.
struct HostsEntry
{
    const char* address;
    size_t addressLength;   // at most 15
    const char* name;
    size_t nameLength;      // at most 255
};

bool IsAddressChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// The first character a host name may start with: "A" to "z", which takes in "[", "\", "]",
// "^", "_" and the grave accent.
bool IsNameStart(char c)
{
    return c >= 'A' && c <= 'z';
}

// Takes the address and the first host name of one line (its text ends at the first zero).
// FALSE for a comment, a blank line and a line without a host name.
bool ParseHostsLine(const char* line, HostsEntry* entry)
{
    if (line[0] == '#')
        return false;
    const char* p = line;
    while (*p == ' ')   // only blanks: a line indented with a tab has no address
        ++p;
    if (*p == '\r')
        return false;

    entry->address = p;
    while (p - entry->address < HOSTS_ADDRESS_MAX && IsAddressChar(*p))
        ++p;
    entry->addressLength = static_cast<size_t>(p - entry->address);

    while (*p && *p != '\r' && !IsNameStart(*p))
        ++p;
    if (!*p || *p == '\r')
        return false;

    entry->name = p;
    while (p - entry->name < HOSTS_NAME_MAX && *p && *p != ' ' && *p != '\r')
        ++p;
    entry->nameLength = static_cast<size_t>(p - entry->name);
    return true;
}

template <size_t N>
void AppendLiteral(CBufferedWriter* writer, const char (&text)[N])
{
    writer->Append(text, N - 1);
}

// Lines are put together piece by piece rather than formatted: a block list of hundreds of
// thousands of entries makes this the scan's inner loop. Address and name are bounded (15 and 255
// characters), so every line fits the 1024 bytes a formatted line would have.
void ReportEntry(CBufferedWriter* log, CBufferedWriter* results, const HostsEntry& entry)
{
    // The address holds only digits and dots, which have no case: comparing the bytes is the
    // case-insensitive comparison, without a locale-aware compare's cost on every line.
    bool redirects = entry.addressLength != sizeof(kLoopbackAddress) - 1 ||
                     memcmp(entry.address, kLoopbackAddress, entry.addressLength) != 0;
    AppendLiteral(log, "IP        :");
    log->Append(entry.address, entry.addressLength);
    AppendLiteral(log, "\r\nDomain    :");
    log->Append(entry.name, entry.nameLength);
    if (redirects)
        AppendLiteral(log, "\r\nMalicious :Yes\r\n\r\n");
    else
        AppendLiteral(log, "\r\nMalicious :No\r\n\r\n");
    if (redirects)
        AppendLiteral(results, "1=");
    else
        AppendLiteral(results, "0=");
    results->Append(entry.address, entry.addressLength);
    AppendLiteral(results, "=");
    results->Append(entry.name, entry.nameLength);
    AppendLiteral(results, "\r\n");
}

// Reads every line through a buffer. Two choices keep an attacker from hiding entries:
// - an empty line (a bare line feed) is passed over and reading goes on; it does not end the file;
// - a line too long for the line buffer is passed over whole (all of its pieces up to its line
//   feed), so neither a cut head nor its tail is read as an entry of its own.
void ScanHostsLines(HANDLE hosts, HANDLE logFile, HANDLE resultFile)
{
    CLineReader reader(hosts);
    CBufferedWriter log(logFile);
    CBufferedWriter results(resultFile);
    char line[HOSTS_LINE_SIZE];
    memset(line, 0, sizeof(line));
    // The buffer is cleared before every read, as far as the previous line reached (its bytes and
    // its line feed): beyond that it is still zero.
    size_t usedBefore = 0;
    bool insideLongLine = false;
    for (;;)
    {
        memset(line, 0, usedBefore);
        int length = 0;
        if (!reader.Next(line, HOSTS_LINE_LIMIT, &length))
            break;
        usedBefore = static_cast<size_t>(length) + 1;
        if (length == HOSTS_LINE_LIMIT)
        {
            insideLongLine = true;   // a piece that filled the buffer; the rest follows
            continue;
        }
        if (insideLongLine)
        {
            insideLongLine = false;   // the last piece of the long line
            continue;
        }
        HostsEntry entry;
        if (ParseHostsLine(line, &entry))
            ReportEntry(&log, &results, entry);
    }
}
}

BOOL GetHostsFilePath(char* path, size_t size)
{
    char windows[HOSTS_PATH_SIZE] = {0};
    UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
    if (length == 0 || length >= sizeof(windows))
        return FALSE;
    const char* relative = IsWin9x() ? "\\hosts" : "\\system32\\drivers\\etc\\hosts";
    if (strlen(windows) + strlen(relative) >= size)
        return FALSE;
    FormatText(path, size, "%s%s", windows, relative);
    return TRUE;
}

int ScanHostsFile(HANDLE hLog)
{
    char hostsPath[HOSTS_PATH_SIZE];
    if (!GetHostsFilePath(hostsPath, sizeof(hostsPath)))
        hostsPath[0] = '\0';   // opens nothing: the section stays empty
    return ScanHostsFileAt(hLog, hostsPath);
}

int ScanHostsFileAt(HANDLE hLog, const char* hostsPath)
{
    CHandle results(CreateReadableResultFile("hosts.tmp"));
    if (!results.IsValid())
        return 0;
    WriteSectionBanner(hLog, "Hosts File");
    // Not shared: the hosts editor and other programs cannot change the file while it is read.
    CHandle hosts(CreateFileA(hostsPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hosts.IsValid())
        return 0;
    ScanHostsLines(hosts, hLog, results);
    return 0;
}
