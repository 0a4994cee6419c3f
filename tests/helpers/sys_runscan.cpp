// Test helper: runs one system scanner in the current directory the way the scan driver does,
// so that tests can run it under a Windows version that Wine reports to this program only.
//   sys_runscan.exe process|socket|share|lsp
//       appends the scanner's section to "scan.log" (created anew); exit code: the count.
//   sys_runscan.exe methods
//       exit code: 100 x the enumerator's default method + 10 x the method in force after
//       SelectMethod(Psapi) + the method in force after SelectMethod(ToolHelp).
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include "base/handles.h"
#include "scan/lsp_scanner.h"
#include "scan/process_enum.h"
#include "scan/process_scanner.h"
#include "scan/share_scanner.h"
#include "scan/socket_scanner.h"

namespace
{
int ReportMethods()
{
    CProcessEnumerator enumerator;
    int defaultMethod = static_cast<int>(enumerator.Method());
    int afterPsapi = static_cast<int>(enumerator.SelectMethod(EnumMethod::Psapi));
    int afterToolHelp = static_cast<int>(enumerator.SelectMethod(EnumMethod::ToolHelp));
    return 100 * defaultMethod + 10 * afterPsapi + afterToolHelp;
}

typedef int (*Scanner)(HANDLE);

Scanner PickScanner(const char* name)
{
    if (strcmp(name, "process") == 0)
        return ScanProcessesAndServices;
    if (strcmp(name, "socket") == 0)
        return ScanSocketPorts;
    if (strcmp(name, "share") == 0)
        return ScanSharedResources;
    if (strcmp(name, "lsp") == 0)
        return ScanLayeredProviders;
    return NULL;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 255;
    if (strcmp(argv[1], "methods") == 0)
        return ReportMethods();
    Scanner scan = PickScanner(argv[1]);
    if (!scan)
        return 255;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 254;
    CHandle log(CreateFileA("scan.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    int found = scan(log);
    WSACleanup();
    return found;
}
