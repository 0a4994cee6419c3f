#include <winsock2.h>
#include <iphlpapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/fault_guard.h"
#include "app/globals.h"
#include "reference/IReference.h"
#include "scan/socket_scanner.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using systest::ChildProcess;
using systest::HelperPath;
using systest::ReportedSocket;
using systest::RunScan;
using systest::ScanRun;
using systest::SplitFields;
using systest::SplitLines;

const char kSocketBanner[] = "\r\n====================All Socket Port====================\r\n";

// Five sockets: one below handle value 100, three from 100 to 1996 (the second of them UDP, the
// third TCP bound but not listening), one at 2000 or above.
const char kSocketsAcrossTheRange[] = "tcp-listen pad:100 tcp-listen udp tcp-local pad:2000 tcp-listen";

// Wine answers getsockopt only on the socket handles its own process created, not on copies
// of them: there every option query fails, and the scanner takes the protocol and the listening
// state from the system's TCP and UDP tables instead.
bool OptionQueriesWorkOnCopies()
{
    SOCKET original = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    HANDLE copy = NULL;
    DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(original), GetCurrentProcess(), &copy, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    int type = 0;
    int size = sizeof(type);
    bool works = getsockopt(reinterpret_cast<SOCKET>(copy), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type),
                            &size) == 0 &&
                 type == SOCK_STREAM;
    CloseHandle(copy);
    closesocket(original);
    return works;
}

// Whether the system's TCP table lists an endpoint with this local port (a closed connection that
// waits out its time has no socket any more: not counted).
bool TcpTableLists(int port)
{
    typedef DWORD(WINAPI * GetTcpTableFn)(MIB_TCPTABLE*, ULONG*, BOOL);
    HMODULE iphlpapi = LoadLibraryA("iphlpapi");
    GetTcpTableFn getTcpTable =
        reinterpret_cast<GetTcpTableFn>(reinterpret_cast<void*>(GetProcAddress(iphlpapi, "GetTcpTable")));
    bool listed = false;
    ULONG size = 0;
    if (getTcpTable && getTcpTable(NULL, &size, FALSE) == ERROR_INSUFFICIENT_BUFFER)
    {
        std::vector<char> buffer(size + 4096);
        size = static_cast<ULONG>(buffer.size());
        MIB_TCPTABLE* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
        if (getTcpTable(table, &size, FALSE) != NO_ERROR)
            table->dwNumEntries = 0;
        for (DWORD i = 0; i < table->dwNumEntries; ++i)
        {
            const MIB_TCPROW& row = table->table[i];
            listed = listed || (ntohs(static_cast<u_short>(row.dwLocalPort)) == port && row.dwState != MIB_TCP_STATE_TIME_WAIT);
        }
    }
    FreeLibrary(iphlpapi);
    return listed;
}

// A socket as the scanner sees it through a copy of its handle. Without readable options, a
// listening TCP socket and a UDP socket are told by the tables alike; a TCP socket that is only
// bound is known only where the TCP table lists it (Wine's does not).
ReportedSocket AsScanned(ReportedSocket s)
{
    if (!OptionQueriesWorkOnCopies() && s.protocol == "TCP" && s.listening == "No" && !TcpTableLists(s.port))
        s.protocol = "Unkown";
    return s;
}

std::string SocketLine(bool suspicious, DWORD pid, const ReportedSocket& reported, const std::string& processName)
{
    ReportedSocket s = AsScanned(reported);
    return std::string(suspicious ? "1" : "0") + "=" + std::to_string(pid) + "=" + s.protocol + "=" + s.address + "=" +
           std::to_string(s.port) + "=" + processName + "=" + s.listening;
}

std::string SocketBlock(const std::string& protocol, const std::string& port, const std::string& address,
                        const std::string& listening, const std::string& processName, bool suspicious)
{
    return "Protocol     :" + protocol + "\r\nPort Number  :" + port + "\r\nLocal IP     :" + address +
           "\r\nListening    :" + listening + "\r\nProcess      :" + processName + "\r\nSuspicious   :" +
           (suspicious ? "Yes" : "No") + "\r\n\r\n";
}

std::string SocketBlock(const ReportedSocket& reported, const std::string& processName, bool suspicious)
{
    ReportedSocket s = AsScanned(reported);
    return SocketBlock(s.protocol, std::to_string(s.port), s.address, s.listening, processName, suspicious);
}

// The lines of "socket.tmp" that belong to one process.
std::vector<std::string> LinesOf(const std::string& socketFile, DWORD pid)
{
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(socketFile))
    {
        if (SplitFields(line)[1] == std::to_string(pid))
            lines.push_back(line);
    }
    return lines;
}

// The log section that "socket.tmp" stands for.
std::string LogFromResultFile(const std::string& socketFile)
{
    std::string log = kSocketBanner;
    for (const std::string& line : SplitLines(socketFile))
    {
        std::vector<std::string> f = SplitFields(line);
        log += SocketBlock(f[2], f[4], f[3], f[6], f[5], f[0] == "1");
    }
    return log;
}

int CountSuspicious(const std::string& socketFile)
{
    int count = 0;
    for (const std::string& line : SplitLines(socketFile))
        count += line.compare(0, 2, "1=") == 0;
    return count;
}

class SocketScannerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    }
    void TearDown() override { WSACleanup(); }

    testutil::ScopedWorkDir m_work;
};

TEST(SocketProtocolName, NamesStreamDatagramAndRawOnly)
{
    const struct
    {
        int type;
        const char* name;
    } cases[] = {{1, "TCP"}, {2, "UDP"}, {3, "RAW"}, {0, "Unkown"}, {4, "Unkown"}, {5, "Unkown"}, {-1, "Unkown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, SocketProtocolName(c.type)) << c.type;
}

// Every handle value the system's handle table lists is tried, whatever its value, in increasing
// order: sockets below 100 and above 2000 are found too.
TEST_F(SocketScannerTest, RecordsEverySocketTheHandleTableLists)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), kSocketsAcrossTheRange));
    const std::vector<ReportedSocket>& sockets = child.Sockets();
    ASSERT_EQ(5u, sockets.size());
    ASSERT_LT(sockets[0].handle, 100u);
    ASSERT_GE(sockets[1].handle, 100u);
    ASSERT_LT(sockets[3].handle, 2000u);
    ASSERT_GE(sockets[4].handle, 2000u);

    ScanRun run = RunScan(ScanSocketPorts);
    const std::string socketFile = testutil::ReadFileBytes("socket.tmp");
    const std::string name = child.ExePath();
    std::vector<std::string> expected;
    for (const ReportedSocket& s : sockets)
        expected.push_back(SocketLine(false, child.Pid(), s, name));
    EXPECT_EQ(expected, LinesOf(socketFile, child.Pid()));
    // Both sources agree on a listening TCP socket bound to all addresses and on a UDP socket.
    EXPECT_EQ("0=" + std::to_string(child.Pid()) + "=TCP=0.0.0.0=" + std::to_string(sockets[1].port) + "=" + name +
                  "=Yes",
              expected[1]);
    EXPECT_EQ("0=" + std::to_string(child.Pid()) + "=UDP=127.0.0.1=" + std::to_string(sockets[2].port) + "=" + name +
                  "=No",
              expected[2]);
    EXPECT_EQ("No", sockets[3].listening);

    std::string blocks;
    for (const ReportedSocket& s : sockets)
        blocks += SocketBlock(s, name, false);
    EXPECT_NE(std::string::npos, run.log.find(blocks));
    EXPECT_EQ(LogFromResultFile(socketFile), run.log);
    EXPECT_EQ(0, run.found);
}

// Without the handle table (a process started after it was read, or a system that gives none)
// the values 100 to 1996 are tried: a socket below 100 or at 2000 and above is not found.
TEST_F(SocketScannerTest, WithoutTheHandleTableTheValues100To1996AreTried)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), kSocketsAcrossTheRange));
    const std::vector<ReportedSocket>& sockets = child.Sockets();
    ASSERT_EQ(5u, sockets.size());

    ScanRun run = RunScan([](HANDLE log) { return ScanSocketPortsFrom(log, SocketHandleSource::EveryValue); });
    const std::string socketFile = testutil::ReadFileBytes("socket.tmp");
    const std::string name = child.ExePath();
    std::vector<std::string> expected = {SocketLine(false, child.Pid(), sockets[1], name),
                                         SocketLine(false, child.Pid(), sockets[2], name),
                                         SocketLine(false, child.Pid(), sockets[3], name)};
    EXPECT_EQ(expected, LinesOf(socketFile, child.Pid()));
    EXPECT_EQ(LogFromResultFile(socketFile), run.log);
}

// A program started from the desktop, not by the scanner's process, holds its first sockets at
// small handle values. Both are found, with their protocol and listening state.
TEST_F(SocketScannerTest, SocketsOfAProgramStartedElsewhereBelowHandleValue100)
{
    ChildProcess program;
    ASSERT_TRUE(program.StartDetached(HelperPath("sys_sockets.exe"), "tcp-listen udp"));
    const std::vector<ReportedSocket>& sockets = program.Sockets();
    ASSERT_EQ(2u, sockets.size());
    ASSERT_LT(sockets[0].handle, 100u);
    ASSERT_LT(sockets[1].handle, 100u);
    EXPECT_NE(GetCurrentProcessId(), systest::ParentProcessId(program.Pid()));

    ScanRun run = RunScan(ScanSocketPorts);
    const std::string pid = std::to_string(program.Pid());
    const std::string name = program.ExePath();
    EXPECT_EQ((std::vector<std::string>{"0=" + pid + "=TCP=0.0.0.0=" + std::to_string(sockets[0].port) + "=" + name + "=Yes",
                                        "0=" + pid + "=UDP=127.0.0.1=" + std::to_string(sockets[1].port) + "=" + name + "=No"}),
              LinesOf(testutil::ReadFileBytes("socket.tmp"), program.Pid()));
    EXPECT_NE(std::string::npos,
              run.log.find(SocketBlock("TCP", std::to_string(sockets[0].port), "0.0.0.0", "Yes", name, false) +
                           SocketBlock("UDP", std::to_string(sockets[1].port), "127.0.0.1", "No", name, false)));
}

// A UDP socket on the local port of a TCP connection that was closed a moment ago: the TCP table
// still lists the connection while it waits out its time, but it has no socket any more.
TEST_F(SocketScannerTest, ClosedConnectionOnTheSamePortDoesNotBlurAUdpSocket)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), "udp-on-closed-tcp-port"));
    ASSERT_EQ(1u, child.Sockets().size());
    const ReportedSocket& udp = child.Sockets()[0];

    RunScan(ScanSocketPorts);
    EXPECT_EQ(std::vector<std::string>{"0=" + std::to_string(child.Pid()) + "=UDP=127.0.0.1=" +
                                       std::to_string(udp.port) + "=" + child.ExePath() + "=No"},
              LinesOf(testutil::ReadFileBytes("socket.tmp"), child.Pid()));
}

// A TCP and a UDP socket on the same address and port: where the options cannot be read, the
// tables cannot tell which socket is which, and both keep the unknown protocol.
TEST_F(SocketScannerTest, SamePortInBothTablesWithoutOptionsStaysUnknown)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), "tcp-listen udp-same"));
    const std::vector<ReportedSocket>& sockets = child.Sockets();
    ASSERT_EQ(2u, sockets.size());
    ASSERT_EQ(sockets[0].port, sockets[1].port);

    RunScan(ScanSocketPorts);
    const bool optionsReadable = OptionQueriesWorkOnCopies();
    const std::string prefix = "0=" + std::to_string(child.Pid()) + "=";
    const std::string rest = "=0.0.0.0=" + std::to_string(sockets[0].port) + "=" + child.ExePath();
    EXPECT_EQ((std::vector<std::string>{prefix + (optionsReadable ? "TCP" : "Unkown") + rest + (optionsReadable ? "=Yes" : "=No"),
                                        prefix + (optionsReadable ? "UDP" : "Unkown") + rest + "=No"}),
              LinesOf(testutil::ReadFileBytes("socket.tmp"), child.Pid()));
}

TEST_F(SocketScannerTest, InheritedSocketIsRecordedForEachProcess)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), "pad:100 tcp-listen spawn"));
    ASSERT_EQ(1u, child.Sockets().size());
    ASSERT_NE(0u, child.SpawnedPid());
    RunScan(ScanSocketPorts);
    const std::string socketFile = testutil::ReadFileBytes("socket.tmp");
    const ReportedSocket& shared = child.Sockets()[0];
    EXPECT_EQ(std::vector<std::string>{SocketLine(false, child.Pid(), shared, child.ExePath())},
              LinesOf(socketFile, child.Pid()));
    EXPECT_EQ(std::vector<std::string>{SocketLine(false, child.SpawnedPid(), shared, child.ExePath())},
              LinesOf(socketFile, child.SpawnedPid()));
}

TEST_F(SocketScannerTest, ProcessThatCannotBeOpenedIsSkipped)
{
    ChildProcess guarded;
    ChildProcess open;
    ASSERT_TRUE(guarded.Start(HelperPath("sys_sockets.exe"), "pad:100 tcp-listen", true));
    ASSERT_TRUE(open.Start(HelperPath("sys_sockets.exe"), "pad:100 tcp-listen"));
    RunScan(ScanSocketPorts);
    const std::string socketFile = testutil::ReadFileBytes("socket.tmp");
    EXPECT_TRUE(LinesOf(socketFile, guarded.Pid()).empty());
    EXPECT_EQ(1u, LinesOf(socketFile, open.Pid()).size());
}

// Each of the three verdicts alone marks a socket suspicious.
struct VerdictCase
{
    const char* label;
    const char* rule;   // %d: the TCP socket's port
    bool tcpSuspicious;
    bool udpSuspicious;
};

void PrintTo(const VerdictCase& c, std::ostream* out)
{
    *out << c.label;
}

class SocketVerdictTest : public SocketScannerTest, public ::testing::WithParamInterface<VerdictCase>
{
};

TEST_P(SocketVerdictTest, AnyOneVerdictMarksTheSocketSuspicious)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), "pad:100 tcp-listen udp"));
    ASSERT_EQ(2u, child.Sockets().size());
    const ReportedSocket& tcp = child.Sockets()[0];
    const ReportedSocket& udp = child.Sockets()[1];
    char rule[128];
    snprintf(rule, sizeof(rule), GetParam().rule, tcp.port);
    testutil::ScopedReference reference({rule});
    ASSERT_TRUE(reference.Get());

    ScanRun run = RunScan(ScanSocketPorts);
    const std::string socketFile = testutil::ReadFileBytes("socket.tmp");
    const std::string name = child.ExePath();
    std::vector<std::string> expected = {SocketLine(GetParam().tcpSuspicious, child.Pid(), tcp, name),
                                         SocketLine(GetParam().udpSuspicious, child.Pid(), udp, name)};
    EXPECT_EQ(expected, LinesOf(socketFile, child.Pid()));
    EXPECT_NE(std::string::npos, run.log.find(SocketBlock(tcp, name, GetParam().tcpSuspicious) +
                                              SocketBlock(udp, name, GetParam().udpSuspicious)));
    EXPECT_EQ(LogFromResultFile(socketFile), run.log);
    EXPECT_EQ(CountSuspicious(socketFile), run.found);
    EXPECT_GE(run.found, GetParam().tcpSuspicious + GetParam().udpSuspicious);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeVerdicts, SocketVerdictTest,
    ::testing::Values(VerdictCase{"Port", "port | *:%d | 1 | Test Port", true, false},
                      VerdictCase{"PortProcess", "portprocess | sys_sockets.exe | 1 | Test Owner", true, true},
                      VerdictCase{"Process", "process | sys_sockets.exe | 1 | Test Process", true, true}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.label); });

// A reference component that faults when it is asked about one process: stands for anything
// that goes wrong while that process's handles are examined.
class FaultingReference : public systest::StubReference
{
public:
    explicit FaultingReference(const std::string& victim) : m_victim(victim), m_faults(0) {}
    int Faults() const { return m_faults; }

    HRESULT STDMETHODCALLTYPE CheckPortProcess(const char* processName, int*) override
    {
        if (lstrcmpiA(processName, m_victim.c_str()) == 0)
        {
            ++m_faults;
            volatile ULONG_PTR unmapped = 16;   // the first page is never mapped
            *reinterpret_cast<volatile int*>(unmapped) = 1;
        }
        return S_OK;
    }

private:
    std::string m_victim;
    int m_faults;
};

struct GuardedScan
{
    ScanRun run;
};

void RunSocketScan(void* context)
{
    static_cast<GuardedScan*>(context)->run = RunScan(ScanSocketPorts);
}

TEST_F(SocketScannerTest, FaultWhileOneProcessIsExaminedSkipsThatProcessOnly)
{
    const std::string victimImage = m_work.Path() + "\\sys_victim.exe";
    ASSERT_TRUE(CopyFileA(HelperPath("sys_sockets.exe").c_str(), victimImage.c_str(), FALSE));
    ChildProcess victim;
    ChildProcess bystander;
    ASSERT_TRUE(victim.Start(victimImage, "pad:100 tcp-listen udp"));
    ASSERT_TRUE(bystander.Start(HelperPath("sys_sockets.exe"), "pad:100 tcp-listen udp"));

    FaultingReference reference(victimImage);
    BOOL completed = FALSE;
    DWORD handlesBefore = 0;
    DWORD handlesAfter = 0;
    GuardedScan scan;
    {
        systest::ScopedGlobalReference installed(&reference);
        RunScan(ScanSocketPorts);   // warms up what the first scan of a process sets up once
        GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
        completed = RunGuarded(RunSocketScan, &scan);
        GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    }

    EXPECT_TRUE(completed) << "the fault escaped the scanner";
    EXPECT_EQ(2, reference.Faults());   // once per scan: the victim's first socket
    const std::string socketFile = testutil::ReadFileBytes("socket.tmp");
    EXPECT_TRUE(LinesOf(socketFile, victim.Pid()).empty());
    std::vector<std::string> expected = {
        SocketLine(false, bystander.Pid(), bystander.Sockets()[0], bystander.ExePath()),
        SocketLine(false, bystander.Pid(), bystander.Sockets()[1], bystander.ExePath())};
    EXPECT_EQ(expected, LinesOf(socketFile, bystander.Pid()));
    EXPECT_EQ(LogFromResultFile(socketFile), scan.run.log);
    // The victim's process handle and the copy being examined were closed.
    EXPECT_EQ(handlesBefore, handlesAfter);
}

TEST_F(SocketScannerTest, ResultFileThatCannotBeCreatedStopsTheScan)
{
    ASSERT_TRUE(CreateDirectoryA("socket.tmp", NULL));
    ScanRun run = RunScan(ScanSocketPorts);
    EXPECT_EQ(0, run.found);
    EXPECT_EQ("", run.log);
}

TEST_F(SocketScannerTest, WithoutSocketsOnlyTheHeadingIsWritten)
{
    ScanRun run = RunScan(ScanSocketPorts);
    EXPECT_EQ(kSocketBanner, run.log);
    EXPECT_EQ("", testutil::ReadFileBytes("socket.tmp"));
    EXPECT_TRUE(testutil::FileExists("socket.tmp"));
    EXPECT_EQ(0, run.found);
}

// The table lists a process's handles in increasing value, and only those of the object type
// sockets have: the child's sockets, not the events it filled its handle table with.
TEST_F(SocketScannerTest, HandleTableListsEachProcessesHandlesInOrder)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), "pad:100 tcp-listen pad:300 udp"));
    CHandleTableSnapshot table;
    ASSERT_TRUE(table.Take());
    const CHandleTableSnapshot::Entry* entries = NULL;
    DWORD count = 0;
    ASSERT_TRUE(table.FindProcess(child.Pid(), &entries, &count));
    HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, child.Pid());
    ASSERT_TRUE(process != NULL);
    bool tcpListed = false;
    bool udpListed = false;
    for (DWORD i = 0; i < count; ++i)
    {
        EXPECT_EQ(child.Pid(), entries[i].processId);
        if (i > 0)
        {
            EXPECT_LT(entries[i - 1].handleValue, entries[i].handleValue);
        }
        tcpListed = tcpListed || entries[i].handleValue == child.Sockets()[0].handle;
        udpListed = udpListed || entries[i].handleValue == child.Sockets()[1].handle;
        // A file object of some kind (disk, pipe, socket); an event is none.
        HANDLE copy = NULL;
        ASSERT_TRUE(DuplicateHandle(process, reinterpret_cast<HANDLE>(entries[i].handleValue), GetCurrentProcess(),
                                    &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
        SetLastError(0);
        DWORD fileType = GetFileType(copy);
        EXPECT_TRUE(fileType != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR) << entries[i].handleValue;
        CloseHandle(copy);
    }
    CloseHandle(process);
    EXPECT_TRUE(tcpListed && udpListed);
    EXPECT_LT(count, 50u);   // the padding alone holds some 70 events
    EXPECT_FALSE(table.FindProcess(0xFFFFFFF0u, &entries, &count));
}

// With Wine reporting Windows 98 the walk uses Tool Help, which names the executable only.
TEST_F(SocketScannerTest, Win9xWalkRecordsExecutableNames)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), "pad:100 tcp-listen"));
    testutil::ScopedWineVersion win98("sys_runscan.exe", "win98");
    EXPECT_EQ(0, testutil::RunProcess("\"" + HelperPath("sys_runscan.exe") + "\" socket", 60000, m_work.Path().c_str()));
    const std::string socketFile = testutil::ReadFileBytes("socket.tmp");
    EXPECT_EQ(std::vector<std::string>{SocketLine(false, child.Pid(), child.Sockets()[0], "sys_sockets.exe")},
              LinesOf(socketFile, child.Pid()));
    EXPECT_EQ(LogFromResultFile(socketFile), testutil::ReadFileBytes("scan.log"));
}
}
