/*
 * Starts and stops the helper programs and a test service that the system tests need, and lists
 * the processes and services that are running. ChildProcess starts a program in one of two ways:
 * with its output on a pipe, or through a "launch" command that writes a report file. Both feed
 * the same line report (PID, CHILD, SOCKET lines, ending in READY) through TakeReportLines. Each
 * start calls Terminate first, and Terminate kills the reported spawned child as well as the main
 * process. TestService creates, starts and removes a demand-start service that runs
 * sys_service.exe. The remaining functions are small helpers for scans and parsing.
 */
#include "tests/sys_children.h"

#include <tlhelp32.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/globals.h"
#include "base/handles.h"
#include "tests/testutil.h"

namespace systest
{
namespace
{
const DWORD kStartTimeoutMs = 30000;

bool ParseSocketLine(const std::string& line, ReportedSocket* socketInfo)
{
    char protocol[8] = {0};
    char address[32] = {0};
    char listening[8] = {0};
    unsigned long handle = 0;
    int port = 0;
    if (sscanf(line.c_str(), "SOCKET %lu %7s %31s %d %7s", &handle, protocol, address, &port, listening) != 5)
        return false;
    socketInfo->handle = handle;
    socketInfo->protocol = protocol;
    socketInfo->address = address;
    socketInfo->port = port;
    socketInfo->listening = listening;
    return true;
}

// A pid of 0 means no child was reported. The wait of up to 10 seconds lets the caller go on once
// the process has really ended.
void TerminateById(DWORD pid)
{
    if (!pid)
        return;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process)
        return;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}
}

std::string HelperPath(const char* fileName)
{
    return testutil::BinDir() + "\\" + fileName;
}

// Consumes only complete lines and leaves a partial tail in pending for the next chunk; a trailing
// carriage return is stripped. READY returns at once and leaves any later lines unread. An empty
// line or any unknown text, such as "FAILED ...", gives Failed, because ParseSocketLine rejects
// it.
ChildProcess::ReportState ChildProcess::TakeReportLines(std::string* pending, DWORD* reportedPid)
{
    size_t end;
    while ((end = pending->find('\n')) != std::string::npos)
    {
        std::string line = pending->substr(0, end);
        pending->erase(0, end + 1);
        if (!line.empty() && line[line.size() - 1] == '\r')
            line.erase(line.size() - 1);
        ReportedSocket socketInfo;
        if (line == "READY")
            return ReportState::Ready;
        if (line.compare(0, 4, "PID ") == 0)
            *reportedPid = strtoul(line.c_str() + 4, NULL, 10);
        else if (line.compare(0, 6, "CHILD ") == 0)
            m_spawnedPid = strtoul(line.c_str() + 6, NULL, 10);
        else if (ParseSocketLine(line, &socketInfo))
            m_sockets.push_back(socketInfo);
        else
            return ReportState::Failed;   // "FAILED ..." or anything unexpected
    }
    return ReportState::Pending;
}

bool ChildProcess::ReadReport(HANDLE output)
{
    std::string pending;
    DWORD reportedPid = 0;
    DWORD deadline = GetTickCount() + kStartTimeoutMs;
    // Polling with PeekNamedPipe means ReadFile is only called when bytes are waiting, so it
    // cannot block past the 30-second deadline. The pid from the report is dropped here, since
    // Start already has the pid from CreateProcess.
    while (GetTickCount() < deadline)
    {
        DWORD available = 0;
        if (!PeekNamedPipe(output, NULL, 0, NULL, &available, NULL))
            return false;   // the child has gone
        if (available == 0)
        {
            Sleep(10);
            continue;
        }
        char chunk[512];
        DWORD got = 0;
        if (!ReadFile(output, chunk, sizeof(chunk), &got, NULL) || got == 0)
            return false;
        pending.append(chunk, got);
        ReportState state = TakeReportLines(&pending, &reportedPid);
        if (state != ReportState::Pending)
            return state == ReportState::Ready;
    }
    return false;
}

// The launched program only writes a report file, so the pid to track is the one in the report,
// not the launcher's. The file name uses the test's own pid and tick count to avoid clashing with
// earlier runs. The launcher must exit with 0.
bool ChildProcess::StartDetached(const std::string& exePath, const std::string& arguments)
{
    Terminate();
    m_exePath = exePath;
    char folder[MAX_PATH] = {0};
    GetTempPathA(sizeof(folder), folder);
    const std::string reportPath =
        std::string(folder) + "sentrova-detached-" + std::to_string(GetCurrentProcessId()) + "-" +
        std::to_string(GetTickCount()) + ".txt";
    DeleteFileA(reportPath.c_str());
    if (testutil::RunProcess("\"" + exePath + "\" launch \"report:" + reportPath + "\" " + arguments) != 0)
        return false;
    // The report is written once, ending with "READY" (or "FAILED ...").
    std::string report;
    DWORD deadline = GetTickCount() + kStartTimeoutMs;
    // Rereads the file every 20 ms until a "READY" line or "FAILED" shows up, or 30 seconds pass.
    // Whatever text was read is parsed either way.
    while (GetTickCount() < deadline && report.find("READY\n") == std::string::npos &&
           report.find("FAILED") == std::string::npos)
    {
        Sleep(20);
        report = testutil::ReadFileBytes(reportPath);
    }
    DeleteFileA(reportPath.c_str());
    DWORD reportedPid = 0;
    bool ready = TakeReportLines(&report, &reportedPid) == ReportState::Ready;
    m_pid = reportedPid;
    m_process = m_pid ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, m_pid) : NULL;
    // If the report failed or the process can't be opened, Terminate also kills any child named on
    // a CHILD line.
    if (!ready || !m_process)
    {
        Terminate();
        return false;
    }
    return true;
}

bool ChildProcess::Start(const std::string& exePath, const std::string& arguments, bool protect)
{
    Terminate();
    m_exePath = exePath;
    SECURITY_ATTRIBUTES pipeAttributes = {sizeof(pipeAttributes), NULL, TRUE};
    HANDLE readEnd = NULL;
    HANDLE writeEnd = NULL;
    if (!CreatePipe(&readEnd, &writeEnd, &pipeAttributes, 0))
        return false;
    CHandle output(readEnd);
    CHandle childOutput(writeEnd);
    // The pipe is created inheritable, and only the read end is made non-inheritable here, so the
    // child gets just the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    // An empty access list: nobody, not even the owner, may open the process.
    SECURITY_DESCRIPTOR descriptor;
    ACL emptyList;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    InitializeAcl(&emptyList, sizeof(emptyList), ACL_REVISION);
    // This is a present but empty DACL, not a NULL one (which would allow everything). m_process
    // keeps the handle returned by CreateProcess, so Terminate never has to reopen the process.
    SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyList, FALSE);
    SECURITY_ATTRIBUTES processAttributes = {sizeof(processAttributes), &descriptor, FALSE};

    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = NULL;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::string commandLine = "\"" + exePath + "\" " + arguments;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION info;
    if (!CreateProcessA(NULL, line.data(), protect ? &processAttributes : NULL, NULL, TRUE, 0, NULL, NULL, &startup,
                        &info))
        return false;
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_pid = info.dwProcessId;
    // Closing the parent's copy of the write end lets the pipe break once the child and its
    // inheritors exit. PeekNamedPipe then fails instead of waiting out the whole timeout.
    childOutput.Close();
    if (!ReadReport(output))
    {
        Terminate();
        return false;
    }
    return true;
}

void ChildProcess::Terminate()
{
    // Kills the spawned child first, then the main process. It also works when nothing was
    // started, because a zero pid and a null handle are skipped.
    TerminateById(m_spawnedPid);
    m_spawnedPid = 0;
    if (m_process)
    {
        TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 10000);
        CloseHandle(m_process);
    }
    m_process = NULL;
    m_pid = 0;
    m_sockets.clear();
}

TestService::TestService(const std::string& name, const std::string& displayName, const std::string& extraArguments)
    : m_name(name), m_displayName(displayName), m_created(false)
{
    m_binaryPath = HelperPath("sys_service.exe");
    // Extra arguments are joined onto the binary path, so the service manager passes them to
    // sys_service.exe on its command line.
    if (!extraArguments.empty())
        m_binaryPath += " " + extraArguments;
}

TestService::~TestService()
{
    Remove();
}

bool TestService::Create()
{
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    if (!manager.IsValid())
        return false;
    CServiceHandle service(CreateServiceA(manager, m_name.c_str(), m_displayName.c_str(), SERVICE_ALL_ACCESS,
                                          SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                          m_binaryPath.c_str(), NULL, NULL, NULL, NULL, NULL));
    // Remove deletes the service only when m_created is true. So if creating fails, for example
    // because the name already exists, any service with that name is left alone.
    m_created = service.IsValid();
    return m_created;
}

bool TestService::Start()
{
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    CServiceHandle service(manager.IsValid() ? OpenServiceA(manager, m_name.c_str(), SERVICE_ALL_ACCESS) : NULL);
    if (!service.IsValid() || !StartServiceA(service, 0, NULL))
        return false;
    DWORD deadline = GetTickCount() + kStartTimeoutMs;
    SERVICE_STATUS status;
    while (GetTickCount() < deadline)
    {
        if (!QueryServiceStatus(service, &status))
            return false;
        if (status.dwCurrentState == SERVICE_RUNNING)
            return true;
        // A service that reaches STOPPED before RUNNING counts as a failed start, and this is
        // returned without waiting longer.
        if (status.dwCurrentState == SERVICE_STOPPED)
            return false;
        Sleep(20);
    }
    return false;
}

void TestService::Remove()
{
    if (!m_created)
        return;
    // m_created is cleared before anything else, so a second call, such as from the destructor
    // after an explicit Remove, does nothing. The service is deleted even when the stop request
    // fails.
    m_created = false;
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    CServiceHandle service(manager.IsValid() ? OpenServiceA(manager, m_name.c_str(), SERVICE_ALL_ACCESS) : NULL);
    if (!service.IsValid())
        return;
    SERVICE_STATUS status;
    if (ControlService(service, SERVICE_CONTROL_STOP, &status))
    {
        DWORD deadline = GetTickCount() + kStartTimeoutMs;
        while (GetTickCount() < deadline && QueryServiceStatus(service, &status) &&
               status.dwCurrentState != SERVICE_STOPPED)
            Sleep(20);
    }
    DeleteService(service);
}

std::vector<std::string> RunningServiceNames()
{
    std::vector<std::string> names;
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager.IsValid())
        return names;
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    // The first call, with no buffer, only learns the size needed. The extra 4096 bytes leave room
    // for services added between the two calls. If the second call still fails, the list comes
    // back empty.
    EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &count, &resume);
    std::vector<char> buffer(needed + 4096);
    resume = 0;
    ENUM_SERVICE_STATUSA* services = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data());
    if (!EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, services, static_cast<DWORD>(buffer.size()),
                             &needed, &count, &resume))
        return names;
    for (DWORD i = 0; i < count; ++i)
    {
        if (services[i].ServiceStatus.dwCurrentState == SERVICE_RUNNING)
            names.push_back(services[i].lpServiceName);
    }
    return names;
}

namespace
{
std::vector<PROCESSENTRY32> ListProcesses()
{
    std::vector<PROCESSENTRY32> processes;
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry;
    // dwSize must be set before Process32First. An invalid snapshot gives an empty list.
    entry.dwSize = sizeof(entry);
    for (BOOL more = snapshot.IsValid() && Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry))
        processes.push_back(entry);
    return processes;
}
}

std::vector<DWORD> ListProcessIds()
{
    std::vector<DWORD> ids;
    for (const PROCESSENTRY32& entry : ListProcesses())
        ids.push_back(entry.th32ProcessID);
    return ids;
}

DWORD ParentProcessId(DWORD processId)
{
    for (const PROCESSENTRY32& entry : ListProcesses())
    {
        if (entry.th32ProcessID == processId)
            return entry.th32ParentProcessID;
    }
    // Returns 0 when the process is no longer in the snapshot.
    return 0;
}

}

namespace systest
{
ScopedGlobalReference::ScopedGlobalReference(IReference* reference)
{
    g_pReference = reference;
}

ScopedGlobalReference::~ScopedGlobalReference()
{
    // Sets the global back to NULL, not to whatever value it held before.
    g_pReference = NULL;
}

ScanRun RunScan(int (*scan)(HANDLE hLog))
{
    ScanRun run;
    run.log = testutil::CaptureScannerLog(scan, &run.found);
    return run;
}

// Splits on every "=", keeping empty fields. For example, "a=b=" gives "a", "b" and "" (the last
// field starts at index 4 and runs to the end), and an empty line gives one empty field.
std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        size_t end = line.find('=', start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}
}
