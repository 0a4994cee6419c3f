#include "scan/hosts_scanner.h"

#include <string.h>

#include "app/handles.h"
#include "app/lineio.h"
#include "app/osversion.h"
#include "app/textout.h"
#include "scan/result_lines.h"

namespace
{
enum
{
    LINE_SIZE = 1024,
    // The reader stores the line feed after the line's bytes, so it must stop one short of the
    // buffer's end; the zero after the line feed ends the text.
    HOSTS_LINE_LIMIT = HOSTS_LINE_SIZE - 1
};

const char kLoopbackAddress[] = "127.0.0.1";

struct HostsEntry
{
    char address[HOSTS_ADDRESS_MAX + 1];
    char name[HOSTS_NAME_MAX + 1];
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

// Takes the address and the first host name of one line. FALSE for a comment, a blank line and a
// line without a host name.
bool ParseHostsLine(const char* line, HostsEntry* entry)
{
    memset(entry, 0, sizeof(*entry));
    if (line[0] == '#')
        return false;
    const char* p = line;
    while (*p == ' ')   // only blanks: a line indented with a tab has no address
        ++p;
    if (*p == '\r')
        return false;

    int addressLength = 0;
    while (addressLength < HOSTS_ADDRESS_MAX && IsAddressChar(*p))
        entry->address[addressLength++] = *p++;

    while (*p && *p != '\r' && !IsNameStart(*p))
        ++p;
    if (!*p || *p == '\r')
        return false;

    int nameLength = 0;
    while (nameLength < HOSTS_NAME_MAX && *p && *p != ' ' && *p != '\r')
        entry->name[nameLength++] = *p++;
    return true;
}

void ReportEntry(HANDLE log, HANDLE results, const HostsEntry& entry)
{
    bool redirects = lstrcmpiA(entry.address, kLoopbackAddress) != 0;
    char line[LINE_SIZE];
    WriteLine(log, line, sizeof(line), "IP        :%s\r\n", entry.address);
    WriteLine(log, line, sizeof(line), "Domain    :%s\r\n", entry.name);
    WriteLine(log, line, sizeof(line), "Malicious :%s\r\n\r\n", redirects ? "Yes" : "No");
    WriteLine(results, line, sizeof(line), "%d=%s=%s\r\n", redirects ? 1 : 0, entry.address, entry.name);
}

// Reads every line through a buffer. Two choices keep an attacker from hiding entries:
// - an empty line (a bare line feed) is passed over and reading goes on; it does not end the file;
// - a line too long for the line buffer is passed over whole (all of its pieces up to its line
//   feed), so neither a cut head nor its tail is read as an entry of its own.
void ScanHostsLines(HANDLE hosts, HANDLE log, HANDLE results)
{
    CLineReader reader(hosts);
    char line[HOSTS_LINE_SIZE];
    bool insideLongLine = false;
    for (;;)
    {
        memset(line, 0, sizeof(line));
        int length = 0;
        if (!reader.Next(line, HOSTS_LINE_LIMIT, &length))
            break;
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
            ReportEntry(log, results, entry);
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
