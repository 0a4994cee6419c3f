/*
 * Lists the running processes and then the running Win32 services, asks the reference component
 * for a verdict on each, and writes one log block and one result line per item.
 * ScanProcessesAndServices creates "process.tmp", fills it through ScanProcesses and closes it
 * before creating "service.tmp" for ScanServices, so the two files are never open at once. The
 * services come from one EnumServicesStatusA list held in a heap block. For each running service,
 * RecordService reads its path and start type through ReadServiceConfig, which opens its own
 * manager and service handles per call.
 */
#include "scan/process_scanner.h"

#include <string.h>

#include "app/globals.h"
#include "base/listed_text.h"
#include "base/handles.h"
#include "base/osversion.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"
#include "scan/process_enum.h"

namespace
{
enum
{
    LINE_SIZE = 1024,
    // The service flag that counts as suspicious; any other nonzero flag is still written into the
    // result line as it came but does not add to the count.
    SERVICE_SUSPICIOUS = 2
};

// The service manager and each service are opened with full access; a service that refuses
// it counts as one whose configuration cannot be read.
const DWORD kManagerAccess = SC_MANAGER_ALL_ACCESS;   // 0xF003F
const DWORD kServiceAccess = SERVICE_ALL_ACCESS;      // 0xF01FF

// ---- processes ---------------------------------------------------------------------------

int CheckProcessVerdict(const char* name, char* text, size_t textSize)
{
    int flag = 0;
    // Zero-filled so that without a reference component, or when it writes nothing, the text is an
    // empty string and the flag stays 0.
    memset(text, 0, textSize);
    if (g_pReference)
        g_pReference->CheckProcess(name, text, &flag);
    // Forced terminator in case the reference component fills the whole buffer.
    text[textSize - 1] = '\0';
    return flag;
}

int ScanProcesses(HANDLE log, HANDLE resultFile)
{
    CProcessEnumerator enumerator;
    CProcessEntry entry;
    WriteSectionBanner(log, "All Running Processes", FALSE);
    // SelectMethod keeps the method already in force when the requested one's functions were not
    // found, so the walk may yield nothing.
    enumerator.SelectMethod(IsWin9x() ? EnumMethod::ToolHelp : EnumMethod::Psapi);

    int flagged = 0;
    char line[LINE_SIZE];
    char text[REF_LONG_TEXT_SIZE];
    for (BOOL more = enumerator.FirstProcess(&entry); more; more = enumerator.NextProcess(&entry))
    {
        int id = static_cast<int>(entry.ProcessId());
        // A nonzero flag gives "1=id=name=text" and "name --> text"; a zero flag gives "0=id=name"
        // and the bare name.
        if (CheckProcessVerdict(entry.Name(), text, sizeof(text)) != 0)
        {
            WriteLine(log, line, sizeof(line), "%s --> %s\r\n", entry.Name(), text);
            WriteLine(resultFile, line, sizeof(line), "1=%d=%s=%s\r\n", id, entry.Name(), text);
            ++flagged;
        }
        else
        {
            WriteLine(log, line, sizeof(line), "%s\r\n", entry.Name());
            WriteLine(resultFile, line, sizeof(line), "0=%d=%s\r\n", id, entry.Name());
        }
    }
    return flagged;
}

// ---- services ----------------------------------------------------------------------------

// Lists the Win32 services in every state. A list that does not fit the first buffer is read
// again from the start into one of the size the first call asked for plus the same margin.
// Returns the number of entries of the successful call (0 when neither succeeded).
DWORD EnumerateServices(SC_HANDLE manager, CHeapBlock* list)
{
    DWORD needed = 0;
    DWORD returned = 0;
    DWORD resume = 0;
    if (!list->Allocate(SERVICE_LIST_STEP))
        return 0;
    if (EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, list->As<ENUM_SERVICE_STATUSA>(),
                            SERVICE_LIST_STEP, &needed, &returned, &resume))
        return returned;

    // Second size is what the first call asked for plus the same margin, e.g. needed 20000 gives
    // 38432 bytes, leaving room for services added between the calls.
    DWORD size = needed + SERVICE_LIST_STEP;
    if (!list->Allocate(size))
        return 0;
    // Resetting resume makes the second call start from the first service, so the buffer holds the
    // whole list instead of what followed the first call's partial fill.
    needed = 0;
    returned = 0;
    resume = 0;
    if (EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, list->As<ENUM_SERVICE_STATUSA>(), size,
                            &needed, &returned, &resume))
        return returned;
    // Both calls failed: the caller sees 0 entries and records no service.
    SV_TRACE("process: services not listed (error %lu)", GetLastError());
    return 0;
}

int CheckServiceVerdict(const char* name, char* text, size_t textSize)
{
    int flag = 0;
    memset(text, 0, textSize);
    if (g_pReference)
        g_pReference->CheckService(name, &flag, text);
    text[textSize - 1] = '\0';
    return flag;
}

// Logs and records one running service; returns 1 when it is judged suspicious.
int RecordService(const ENUM_SERVICE_STATUSA& service, HANDLE log, HANDLE resultFile)
{
    char binaryPath[SERVICE_PATH_SIZE];
    memset(binaryPath, 0, sizeof(binaryPath));
    // Stays -1 in the result line, with an empty binary path, when ReadServiceConfig fails, since
    // it then leaves both untouched.
    DWORD startType = kUnknownStartType;
    ReadServiceConfig(service.lpServiceName, binaryPath, sizeof(binaryPath), &startType);

    char text[REF_LONG_TEXT_SIZE];
    int flag = CheckServiceVerdict(service.lpServiceName, text, sizeof(text));

    char line[LINE_SIZE];
    CListedText listedName(service.lpServiceName);
    CListedText listedDisplayName(service.lpDisplayName);
    CListedText listedBinary(binaryPath);
    WriteLine(log, line, sizeof(line), "Service Name  :%s\r\n", listedName.Text());
    WriteLine(log, line, sizeof(line), "Display Name  :%s\r\n", listedDisplayName.Text());
    WriteLine(log, line, sizeof(line), "Binary File   :%s\r\n", listedBinary.Text());
    WriteLine(log, line, sizeof(line), "Suspicious    :%s\r\n\r\n", flag == SERVICE_SUSPICIOUS ? "Yes" : "No");
    // Result fields: flag, name, display name, binary path, start type, verdict text.
    WriteLine(resultFile, line, sizeof(line), "%d=%s=%s=%s=%d=%s\r\n", flag, listedName.Text(),
              listedDisplayName.Text(), listedBinary.Text(), static_cast<int>(startType), text);
    return flag == SERVICE_SUSPICIOUS ? 1 : 0;
}

int ScanServices(HANDLE log, HANDLE resultFile)
{
    WriteSectionBanner(log, "All Running Services");
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, kManagerAccess));
    // Without the manager the section has only its banner and no service counts.
    if (!manager.IsValid())
    {
        SV_TRACE("process: cannot open the service manager (error %lu)", GetLastError());
        return 0;
    }

    CHeapBlock list;
    DWORD count = EnumerateServices(manager, &list);
    const ENUM_SERVICE_STATUSA* services = list.As<ENUM_SERVICE_STATUSA>();
    int suspicious = 0;
    for (DWORD i = 0; i < count; ++i)
    {
        // Stopped and pending services are listed by the enumeration but never recorded.
        if (services[i].ServiceStatus.dwCurrentState == SERVICE_RUNNING)
            suspicious += RecordService(services[i], log, resultFile);
    }
    return suspicious;
}
}

BOOL ReadServiceConfig(const char* serviceName, char* binaryPath, size_t pathSize, DWORD* startType)
{
    typedef BOOL(WINAPI * QueryConfigFn)(SC_HANDLE, QUERY_SERVICE_CONFIGA*, DWORD, DWORD*);
    CLibrary advapi("Advapi32");
    // Looked up by name on every call; when it is missing no configuration is read and every
    // service keeps the defaults.
    QueryConfigFn queryConfig = advapi.Proc<QueryConfigFn>("QueryServiceConfigA");
    if (!queryConfig)
    {
        SV_TRACE("process: QueryServiceConfigA not found");
        return FALSE;
    }
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, kManagerAccess));
    if (!manager.IsValid())
    {
        SV_TRACE("process: cannot open the service manager (error %lu)", GetLastError());
        return FALSE;
    }
    CServiceHandle service(OpenServiceA(manager, serviceName, kServiceAccess));
    if (!service.IsValid())
    {
        SV_TRACE("process: cannot open service %s (error %lu)", serviceName, GetLastError());
        return FALSE;
    }

    // One fixed 8192-byte attempt with no retry; a configuration needing more fails and the needed
    // size goes only to the trace.
    CHeapBlock buffer(SERVICE_CONFIG_BUFFER);
    QUERY_SERVICE_CONFIGA* config = buffer.As<QUERY_SERVICE_CONFIGA>();
    DWORD needed = 0;
    if (!config || !queryConfig(service, config, SERVICE_CONFIG_BUFFER, &needed))
    {
        SV_TRACE("process: configuration of %s unreadable (error %lu, %lu bytes needed)", serviceName,
                 GetLastError(), needed);
        return FALSE;
    }
    // A missing path is copied as an empty string; CopyText cuts it to pathSize - 1 characters.
    CopyText(binaryPath, pathSize, config->lpBinaryPathName ? config->lpBinaryPathName : "");
    *startType = config->dwStartType;
    return TRUE;
}

int ScanProcessesAndServices(HANDLE hLog)
{
    CResultFile processFile;
    if (!processFile.Create("process.tmp"))
    {
        SV_TRACE("process: cannot create process.tmp (error %lu)", GetLastError());
        return 0;
    }
    int found = ScanProcesses(hLog, processFile.Handle());
    // Closed before the service file is created, so the process results are complete on disk even
    // if the service step fails.
    processFile.Close();

    CResultFile serviceFile;
    if (!serviceFile.Create("service.tmp"))
    {
        SV_TRACE("process: cannot create service.tmp (error %lu)", GetLastError());
        // The process count is still returned when the service file cannot be created.
        return found;
    }
    found += ScanServices(hLog, serviceFile.Handle());
    return found;
}
