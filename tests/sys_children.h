#pragma once
// Real processes and services for the system scanners' tests and benchmark: helper programs
// started as child processes or from a launcher (sys_sockets.exe reports the sockets it holds),
// and test services
// backed by sys_service.exe, created, started, stopped and deleted through the service manager.

#include <windows.h>

#include <string>
#include <vector>

#include "reference/IReference.h"
#include "tests/testutil.h"

namespace systest
{
struct ReportedSocket
{
    unsigned long handle;
    std::string protocol;    // "TCP" or "UDP"
    std::string address;     // dotted
    int port;
    std::string listening;   // "Yes" or "No"
};

// A helper program run as a child process (or started through a launcher); terminated (with the
// copy it spawned) on destruction.
class ChildProcess
{
public:
    ChildProcess() : m_process(NULL), m_pid(0), m_spawnedPid(0) {}
    ~ChildProcess() { Terminate(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts exePath with arguments and waits for its "READY" line. protect: the process gets a
    // security descriptor that grants nobody any access, so that it cannot be opened.
    bool Start(const std::string& exePath, const std::string& arguments, bool protect = false);
    // Starts sys_sockets.exe (exePath) as a program started from the desktop: through its launch
    // mode, so that it is no child of this process, inherits no handle and reports to a file.
    bool StartDetached(const std::string& exePath, const std::string& arguments);
    void Terminate();

    DWORD Pid() const { return m_pid; }
    DWORD SpawnedPid() const { return m_spawnedPid; }
    const std::string& ExePath() const { return m_exePath; }
    const std::vector<ReportedSocket>& Sockets() const { return m_sockets; }

private:
    enum class ReportState
    {
        Pending,
        Ready,
        Failed
    };
    // Takes the complete lines of a report; the process id it names goes to *reportedPid.
    ReportState TakeReportLines(std::string* pending, DWORD* reportedPid);
    bool ReadReport(HANDLE output);

    HANDLE m_process;
    DWORD m_pid;
    DWORD m_spawnedPid;
    std::string m_exePath;
    std::vector<ReportedSocket> m_sockets;
};

// Full path of a helper program or library in the build's bin folder.
std::string HelperPath(const char* fileName);

// A Win32 service of its own process backed by sys_service.exe; stopped and deleted on destruction.
class TestService
{
public:
    // extraArguments are appended to the service's command line (they make the stored
    // configuration as long as a test needs).
    TestService(const std::string& name, const std::string& displayName, const std::string& extraArguments = "");
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    bool Create();
    bool Start();   // waits until the service reports running
    void Remove();  // stops (waiting for it) and deletes

    const std::string& Name() const { return m_name; }
    const std::string& DisplayName() const { return m_displayName; }
    const std::string& BinaryPath() const { return m_binaryPath; }

private:
    std::string m_name;
    std::string m_displayName;
    std::string m_binaryPath;
    bool m_created;
};

// Names of the Win32 services that currently run, in the service manager's order.
std::vector<std::string> RunningServiceNames();

// Process ids the system lists right now (through Tool Help, independent of PSAPI).
std::vector<DWORD> ListProcessIds();

// The id of the process that started processId, as Tool Help lists it (0 when it is not listed).
DWORD ParentProcessId(DWORD processId);

// A reference component in the test's own hands: every verdict is "not flagged" unless a test
// overrides it. Not reference-counted: it lives on the test's stack.
class StubReference : public IReference
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetVersion(char*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckProcess(const char*, char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckService(const char*, int*, char*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckPort(int, int, int, int*, char*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckPortProcess(const char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckLSP(const char*, int*, char*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckAutoRun(const char*, const char*, int*, char*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckPageUrl(const char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckUrlPrefix(const char*, const char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckBrowserHelper(const char*, char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckActiveX(const char*, char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckFileAssociation(const char*, const char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckModule(const char*, int, char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CheckShellServiceObject(const char*, const char*, const char*, int*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckSharedTask(const char*, const char*, int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddNormalModule(const char*) override { return S_OK; }
};

// Puts a reference component into g_pReference for the object's life (NULL again afterwards).
class ScopedGlobalReference
{
public:
    explicit ScopedGlobalReference(IReference* reference);
    ~ScopedGlobalReference();
    ScopedGlobalReference(const ScopedGlobalReference&) = delete;
    ScopedGlobalReference& operator=(const ScopedGlobalReference&) = delete;
};

// Runs a scanner in the current directory with a fresh log file "test.log" and returns what it
// found and the bytes it appended to the log.
struct ScanRun
{
    int found;
    std::string log;
};
ScanRun RunScan(int (*scan)(HANDLE hLog));

// Splits a result line at every "=".
std::vector<std::string> SplitFields(const std::string& line);

using testutil::SplitLines;
}
