/*
 * Writes the overall log's header at the start of each run and reads its time line back for the
 * panel's last-run label. WriteLogHeader leaves the file open in the panel's m_hLog, where the
 * scanners write to it, and the driver closes it when the run ends. The file is opened without
 * sharing, so ReadLastScanTime can open it only while no run holds it.
 */
#include "app/overall_log.h"

#include "base/lineio.h"
#include "base/osversion.h"
#include "app/scan_panel.h"
#include "base/textout.h"
#include "base/trace.h"
#include "res/resource.h"

#include <string.h>

const char kOverallLogName[] = "overall.log";
const char kMakerWebSite[] = "http://www.sentrova.com";
const char kMakerSupportMail[] = "support@sentrova.com";

namespace
{
const char kStarLine[] = "*************************************************************\r\n";
const char kTimeMarker[] = "Log created time :";

enum
{
    HEADER_BUFFER_SIZE = 260,
    OS_NAME_SIZE = 10,
    VERSION_TEXT_SIZE = 260,
    LOG_LINE_SIZE = 512,
    // ReadLastScanTime gives up after the line with index 10. Index 3 is the fourth header line
    // (star line, version, OS name, time), where WriteLogHeader puts the time.
    LAST_HEADER_LINE_SEARCHED = 10,
    TIME_LINE_INDEX = 3
};
}

void GetLogOsName(char* out, size_t size)
{
    // The checks run from the oldest system to the newest. A system that none of them matches gets
    // an empty name, so the header's OS line ends with nothing after "Windows ".
    const char* name = "";
    if (IsWin9x())
        name = "98/Me";
    else if (IsWinNT4())
        name = "NT";
    else if (IsWin2000())
        name = "2000";
    else if (IsWinXP())
        name = "XP";
    CopyText(out, size, name);
}

HANDLE WriteLogHeader(IScanPanel* panel)
{
    char osName[OS_NAME_SIZE];
    memset(osName, 0, sizeof(osName));
    GetLogOsName(osName, sizeof(osName));
    SYSTEMTIME now;
    GetLocalTime(&now);
    char version[VERSION_TEXT_SIZE];
    memset(version, 0, sizeof(version));
    LoadStringA(GetModuleHandleA(NULL), IDS_PROGRAM_VERSION, version, sizeof(version));

    if (panel->m_hLog != INVALID_HANDLE_VALUE)
        CloseHandle(panel->m_hLog);
    // The relative name resolves against the current directory, the same directory the panel's
    // log-path label is built from.
    HANDLE log = CreateFileA(kOverallLogName, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    panel->m_hLog = log;
    if (log == INVALID_HANDLE_VALUE)
    {
        // The run goes on: the scanners write their result files, the log stays unwritten.
        SV_TRACE("overall log: cannot create %s (error %lu)", kOverallLogName, GetLastError());
        return INVALID_HANDLE_VALUE;
    }

    char buffer[HEADER_BUFFER_SIZE];
    WriteFormatted(log, buffer, sizeof(buffer), "%s", kStarLine);
    WriteFormatted(log, buffer, sizeof(buffer), "* Sentrova Windows %s\r\n", version);
    WriteFormatted(log, buffer, sizeof(buffer), "* Sentrova Log For Windows %s\r\n", osName);
    // The fields are printed without zero padding, so a minute of 5 appears as ":5".
    WriteFormatted(log, buffer, sizeof(buffer), "* Log created time : %d-%d-%d %d:%d:%d\r\n",
                   now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    WriteFormatted(log, buffer, sizeof(buffer),
                   "* For more information,please visit:\r\n* WebSite: %s\r\n*               OR\r\n", kMakerWebSite);
    WriteFormatted(log, buffer, sizeof(buffer), "* Support: %s\r\n", kMakerSupportMail);
    WriteFormatted(log, buffer, sizeof(buffer), "%s", kStarLine);
    return log;
}

int ReadLastScanTime(char* out)
{
    HANDLE log = CreateFileA(kOverallLogName, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (log == INVALID_HANDLE_VALUE)
        return 0;

    // One byte more than the read limit, so a full line still ends in a zero.
    char line[LOG_LINE_SIZE + 1];
    // The loop stops at end of file, after index 10, or at index 3 when that line holds the
    // marker. Whichever line was read last is the one searched below, and at end of file that
    // buffer has just been zeroed.
    for (int index = 0;; ++index)
    {
        memset(line, 0, sizeof(line));
        if (ReadLine(log, line, LOG_LINE_SIZE) == 0)
            break;
        if (index >= LAST_HEADER_LINE_SEARCHED)
            break;
        if (index == TIME_LINE_INDEX && strstr(line, kTimeMarker))
            break;
    }
    CloseHandle(log);

    if (strstr(line, kTimeMarker))
    {
        // The first ':' in the line ends the marker itself, so the copy keeps the leading space
        // and the whole time, its own colons included.
        const char* afterColon = strchr(line, ':') + 1;
        CopyText(out, 260, afterColon);
        char* lineEnd = strstr(out, "\r\n");
        if (lineEnd)
            *lineEnd = '\0';
    }
    // Returns 1 even when no time line was found; out then keeps whatever the caller put there.
    return 1;
}
