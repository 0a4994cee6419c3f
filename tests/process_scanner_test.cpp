/*
 * Runs the process-and-service scan and the socket scan in a fresh working directory, then checks
 * what they write. The outputs are the result files process.tmp and service.tmp, whose lines are
 * '='-separated records starting with a flag, and the log text and found count that RunScan
 * returns. Helpers rebuild the expected log section from the two result files, so the log is
 * compared line for line with what was recorded. Installed reference components supply verdicts;
 * in ResultFileReader's case, one opens a result file while the scan writes it. Test services and
 * helper child processes provide known entries, including restricted processes, unreadable
 * configurations, long service lists and over-long lines.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/globals.h"
#include "scan/process_scanner.h"
#include "scan/socket_scanner.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using systest::ChildProcess;
using systest::HelperPath;
using systest::RunScan;
using systest::ScanRun;
using systest::SplitFields;
using systest::SplitLines;
using systest::TestService;

// The exact text that opens each log section; the service banner starts with its own line end,
// which follows the last process line.
const char kProcessBanner[] = "====================All Running Processes====================\r\n";
const char kServiceBanner[] = "\r\n====================All Running Services====================\r\n";

std::string OwnImagePath()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof(path));
    return path;
}

// The log section that the two result files stand for, line by line as the log writes it.
std::string LogFromResultFiles(const std::string& processFile, const std::string& serviceFile)
{
    // Process fields are flag, id, path and verdict. A "1" line such as "1=1234=C:\\x.exe=Test
    // Trojan" becomes "C:\\x.exe --> Test Trojan", and any other line becomes just its path.
    std::string log = kProcessBanner;
    for (const std::string& line : SplitLines(processFile))
    {
        std::vector<std::string> fields = SplitFields(line);
        log += fields[0] == "1" ? fields[2] + " --> " + fields[3] + "\r\n" : fields[2] + "\r\n";
    }
    log += kServiceBanner;
    for (const std::string& line : SplitLines(serviceFile))
    {
        // Service fields are flag, name, display name and binary path; only flag "2" is logged as
        // suspicious, and each service block ends with a blank line.
        std::vector<std::string> fields = SplitFields(line);
        log += "Service Name  :" + fields[1] + "\r\n";
        log += "Display Name  :" + fields[2] + "\r\n";
        log += "Binary File   :" + fields[3] + "\r\n";
        log += std::string("Suspicious    :") + (fields[0] == "2" ? "Yes" : "No") + "\r\n\r\n";
    }
    return log;
}

// The line of one process ("0=id=..." / "1=id=..."), empty when it is not in the file.
std::string ProcessLine(const std::string& processFile, DWORD id)
{
    for (const std::string& line : SplitLines(processFile))
    {
        std::vector<std::string> fields = SplitFields(line);
        // The id is compared as decimal text, and lines with fewer than three fields are skipped.
        if (fields.size() >= 3 && fields[1] == std::to_string(id))
            return line;
    }
    return std::string();
}

// The second field of each line, kept in file order so it can be compared with the service
// manager's own order.
std::vector<std::string> ServiceNamesIn(const std::string& serviceFile)
{
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(serviceFile))
        names.push_back(SplitFields(line)[1]);
    return names;
}

struct ListedService
{
    std::string name;
    size_t bytesBefore;   // what the entries before it take in an enumeration buffer
};

// One enumeration into a 1 MiB buffer; if the call fails, e.g. because the list needs more room,
// the result is empty.
std::vector<ListedService> AllServices()
{
    std::vector<ListedService> listed;
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_ENUMERATE_SERVICE);
    std::vector<char> buffer(1024 * 1024);
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    const ENUM_SERVICE_STATUSA* services = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
    if (manager && EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                       reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                       static_cast<DWORD>(buffer.size()), &needed, &count, &resume))
    {
        size_t bytes = 0;
        for (DWORD i = 0; i < count; ++i)
        {
            listed.push_back(ListedService{services[i].lpServiceName, bytes});
            // Each entry is counted as the fixed structure plus both names with their terminating
            // zeros.
            bytes += sizeof(ENUM_SERVICE_STATUSA) + strlen(services[i].lpServiceName) + 1 +
                     strlen(services[i].lpDisplayName) + 1;
        }
    }
    if (manager)
        CloseServiceHandle(manager);
    return listed;
}

// Flagged means "1=" for processes and "2=" for services; e.g. process lines "1=…", "0=…" and
// service lines "2=…", "1=…" count 2.
int CountFlagged(const std::string& processFile, const std::string& serviceFile)
{
    int flagged = 0;
    for (const std::string& line : SplitLines(processFile))
        flagged += line.compare(0, 2, "1=") == 0;
    for (const std::string& line : SplitLines(serviceFile))
        flagged += line.compare(0, 2, "2=") == 0;
    return flagged;
}

// The scans write their result files by relative name, so each test gets its own working
// directory.
class ProcessScannerTest : public ::testing::Test
{
protected:
    testutil::ScopedWorkDir m_work;
};

TEST_F(ProcessScannerTest, RecordsProcessesAndRunningServicesWithVerdicts)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), ""));
    TestService suspicious("SentrovaSysSvcA", "Sentrova Sys Service A");
    TestService odd("SentrovaSysSvcB", "Sentrova Sys Service B");
    TestService stopped("SentrovaSysSvcC", "Sentrova Sys Service C");
    ASSERT_TRUE(suspicious.Create() && suspicious.Start());
    ASSERT_TRUE(odd.Create() && odd.Start());
    // The third service is created but never started, so it must not appear among the running
    // services.
    ASSERT_TRUE(stopped.Create());
    // Rules flag the helper executable with 1, service A with 2 and service B with 1.
    testutil::ScopedReference reference({"process | sys_sockets.exe | 1 | Test Trojan",
                                         "service | SentrovaSysSvcA | 2 | Test Suspicious Service",
                                         "service | SentrovaSysSvcB | 1 | Odd Service"});
    ASSERT_TRUE(reference.Get());

    ScanRun run = RunScan(ScanProcessesAndServices);
    const std::string processFile = testutil::ReadFileBytes("process.tmp");
    const std::string serviceFile = testutil::ReadFileBytes("service.tmp");

    // A flagged process record is flag=id=path=verdict; the unflagged test process has no verdict
    // field at all.
    EXPECT_EQ("1=" + std::to_string(child.Pid()) + "=" + child.ExePath() + "=Test Trojan",
              ProcessLine(processFile, child.Pid()));
    EXPECT_EQ("0=" + std::to_string(GetCurrentProcessId()) + "=" + OwnImagePath(),
              ProcessLine(processFile, GetCurrentProcessId()));
    // Service records are flag=name=display=path=start type=verdict, where 3 is
    // SERVICE_DEMAND_START, the start type of these test services.
    EXPECT_NE(std::string::npos, serviceFile.find("2=SentrovaSysSvcA=Sentrova Sys Service A=" +
                                                  suspicious.BinaryPath() + "=3=Test Suspicious Service\r\n"));
    // Any flag other than 2 is recorded as it came, logged as "No" and not counted.
    EXPECT_NE(std::string::npos,
              serviceFile.find("1=SentrovaSysSvcB=Sentrova Sys Service B=" + odd.BinaryPath() + "=3=Odd Service\r\n"));
    EXPECT_EQ(std::string::npos, serviceFile.find("SentrovaSysSvcC"));
    // Exactly the running services, in the manager's order.
    EXPECT_EQ(systest::RunningServiceNames(), ServiceNamesIn(serviceFile));

    EXPECT_EQ(LogFromResultFiles(processFile, serviceFile), run.log);
    EXPECT_NE(std::string::npos, run.log.find("\r\n" + child.ExePath() + " --> Test Trojan\r\n"));
    EXPECT_NE(std::string::npos,
              run.log.find("Service Name  :SentrovaSysSvcB\r\nDisplay Name  :Sentrova Sys Service B\r\n"
                           "Binary File   :" + odd.BinaryPath() + "\r\nSuspicious    :No\r\n\r\n"));
    // The found count is the flagged records, at least the helper process and service A here.
    EXPECT_EQ(CountFlagged(processFile, serviceFile), run.found);
    EXPECT_GE(run.found, 2);
}

TEST_F(ProcessScannerTest, ProcessThatCannotBeOpenedIsRecordedAsRestricted)
{
    ChildProcess guarded;
    ASSERT_TRUE(guarded.Start(HelperPath("sys_sockets.exe"), "", true));
    ScanRun run = RunScan(ScanProcessesAndServices);
    const std::string processFile = testutil::ReadFileBytes("process.tmp");
    EXPECT_EQ("0=" + std::to_string(guarded.Pid()) + "=N/A (security restriction)",
              ProcessLine(processFile, guarded.Pid()));
    EXPECT_NE(std::string::npos, run.log.find("\r\nN/A (security restriction)\r\n"));
    EXPECT_EQ(0, run.found);
}

// A configuration larger than the 8,192-byte query buffer cannot be read: the service is still
// logged and recorded, with an empty binary path and the unknown start type.
TEST_F(ProcessScannerTest, ServiceWhoseConfigurationCannotBeReadHasAnEmptyPath)
{
    TestService plain("SentrovaSysPlain", "Sentrova Sys Plain");
    TestService bulky("SentrovaSysBulky", "Sentrova Sys Bulky", std::string(9000, 'a'));
    ASSERT_TRUE(plain.Create() && plain.Start());
    ASSERT_TRUE(bulky.Create() && bulky.Start());

    // Both unreadable cases return false and leave startType at 77; the path buffer is filled with
    // 'x' so the later comparison passes only if the call writes a terminated string.
    char path[SERVICE_PATH_SIZE];
    DWORD startType = 77;
    memset(path, 'x', sizeof(path));
    EXPECT_FALSE(ReadServiceConfig("SentrovaSysBulky", path, sizeof(path), &startType));
    EXPECT_FALSE(ReadServiceConfig("SentrovaSysNoSuchService", path, sizeof(path), &startType));
    EXPECT_EQ(77u, startType);
    ASSERT_TRUE(ReadServiceConfig("SentrovaSysPlain", path, sizeof(path), &startType));
    EXPECT_EQ(plain.BinaryPath(), path);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), startType);

    ScanRun run = RunScan(ScanProcessesAndServices);
    const std::string serviceFile = testutil::ReadFileBytes("service.tmp");
    // Empty path, start type -1 and an empty verdict; the leading line end lets the search match
    // the file's first record too.
    EXPECT_NE(std::string::npos, ("\r\n" + serviceFile).find("\r\n0=SentrovaSysBulky=Sentrova Sys Bulky==-1=\r\n"));
    EXPECT_NE(std::string::npos, run.log.find("Service Name  :SentrovaSysBulky\r\nDisplay Name  :Sentrova Sys Bulky\r\n"
                                              "Binary File   :\r\nSuspicious    :No\r\n\r\n"));
}

// Service names and display names of up to 256 characters: 40 of them do not fit into the first
// buffer, so the whole list comes from the second enumeration.
TEST_F(ProcessScannerTest, ServiceListLargerThanTheFirstBufferIsReadAgain)
{
    std::vector<std::unique_ptr<TestService>> services;
    for (int i = 0; i < 40; ++i)
    {
        // Names and display names are padded to 255 characters each; the services are created but
        // not yet started.
        std::string name = "SentrovaSysMany" + std::to_string(100 + i);
        std::string display = "Sentrova Sys Many " + std::to_string(100 + i) + " ";
        name += std::string(255 - name.size(), 'n');
        display += std::string(255 - display.size(), 'd');
        services.emplace_back(new TestService(name, display));
        ASSERT_TRUE(services.back()->Create()) << i;
    }

    // Without a doubt the first buffer is too small.
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_TRUE(manager);
    std::vector<char> first(SERVICE_LIST_STEP);
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    BOOL fits = EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                    reinterpret_cast<ENUM_SERVICE_STATUSA*>(first.data()), SERVICE_LIST_STEP, &needed,
                                    &count, &resume);
    // Wine counts the entries it would have returned but fills none of them.
    DWORD error = GetLastError();
    CloseServiceHandle(manager);
    ASSERT_FALSE(fits);
    ASSERT_EQ(static_cast<DWORD>(ERROR_MORE_DATA), error);
    ASSERT_GT(needed, static_cast<DWORD>(SERVICE_LIST_STEP));

    // Start the two of them that come last in the manager's order: the entries before them need
    // more room than the first buffer has.
    std::vector<const TestService*> late;
    // Only a service whose preceding entries exceed SERVICE_LIST_STEP proves that the list came
    // from the second, larger enumeration.
    for (const ListedService& listed : AllServices())
    {
        for (const std::unique_ptr<TestService>& service : services)
        {
            if (service->Name() == listed.name && listed.bytesBefore > SERVICE_LIST_STEP)
                late.push_back(service.get());
        }
    }
    ASSERT_GE(late.size(), 2u);
    // Keeps the last two such services.
    late.erase(late.begin(), late.end() - 2);
    for (const TestService* service : late)
        ASSERT_TRUE(const_cast<TestService*>(service)->Start());

    RunScan(ScanProcessesAndServices);
    const std::string serviceFile = testutil::ReadFileBytes("service.tmp");
    for (const TestService* started : late)
    {
        const TestService& service = *started;
        // No rule matches these services, so their records end with an empty verdict after the
        // start type.
        EXPECT_NE(std::string::npos, serviceFile.find("0=" + service.Name() + "=" + service.DisplayName() + "=" +
                                                      service.BinaryPath() + "=3=\r\n"))
            << service.Name();
    }
    EXPECT_EQ(systest::RunningServiceNames(), ServiceNamesIn(serviceFile));
}

TEST_F(ProcessScannerTest, ProcessFileThatCannotBeCreatedStopsTheScan)
{
    // A directory named process.tmp keeps the scan from creating that file; the scan then logs
    // nothing, finds nothing and never creates service.tmp.
    ASSERT_TRUE(CreateDirectoryA("process.tmp", NULL));
    ScanRun run = RunScan(ScanProcessesAndServices);
    EXPECT_EQ(0, run.found);
    EXPECT_EQ("", run.log);
    EXPECT_FALSE(testutil::FileExists("service.tmp"));
}

TEST_F(ProcessScannerTest, ServiceFileThatCannotBeCreatedSkipsTheServiceSection)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), ""));
    testutil::ScopedReference reference({"process | sys_sockets.exe | 1 | Test Trojan"});
    ASSERT_TRUE(reference.Get());
    // Here only service.tmp is blocked, so the process section is still written and counted.
    ASSERT_TRUE(CreateDirectoryA("service.tmp", NULL));
    ScanRun run = RunScan(ScanProcessesAndServices);
    const std::string processFile = testutil::ReadFileBytes("process.tmp");
    std::string expected = LogFromResultFiles(processFile, "");
    // The rebuilt text ends with the service banner, which the scan never wrote, so it is cut off.
    expected.resize(expected.size() - strlen(kServiceBanner));
    EXPECT_EQ(expected, run.log);
    EXPECT_EQ(CountFlagged(processFile, ""), run.found);
    EXPECT_GE(run.found, 1);
}

// Service and display names of 255 characters, a binary path of 259 and a long verdict text do
// not fit into one 1,024-byte line: the line is cut but keeps its line end.
TEST_F(ProcessScannerTest, ServiceLineTooLongForItsBufferKeepsItsLineEnd)
{
    std::string name = "SentrovaSysLongLine";
    name += std::string(255 - name.size(), 'l');
    std::string display = "Sentrova Sys Long Line ";
    display += std::string(255 - display.size(), 'd');
    TestService longLine(name, display, std::string(300, 'p'));
    ASSERT_TRUE(longLine.Create() && longLine.Start());
    const std::string text = "Long verdict " + std::string(237, 'v');
    // The trailing * lets the rule match the padded service name.
    testutil::ScopedReference reference({"service | SentrovaSysLongLine* | 2 | " + text});
    ASSERT_TRUE(reference.Get());

    RunScan(ScanProcessesAndServices);
    const std::string serviceFile = testutil::ReadFileBytes("service.tmp");
    // The binary path is expected cut to 259 characters.
    const std::string full = "2=" + name + "=" + display + "=" + longLine.BinaryPath().substr(0, 259) + "=3=" + text;
    ASSERT_GT(full.size() + 2, 1023u);
    // A cut line keeps 1,021 characters plus "\r\n", 1,023 in all, which leaves room for a
    // terminating zero in 1,024 bytes.
    EXPECT_NE(std::string::npos, serviceFile.find(full.substr(0, 1021) + "\r\n"));
    // Every record is still a line of its own.
    for (const std::string& line : SplitLines(serviceFile))
        EXPECT_GE(SplitFields(line).size(), 5u) << line.substr(0, 80);
    EXPECT_EQ(systest::RunningServiceNames(), ServiceNamesIn(serviceFile));
}

// A reference component that, whenever it is asked one kind of verdict, opens a result file for
// reading as another program would while the scan writes it.
class ResultFileReader : public systest::StubReference
{
public:
    // Which kind of verdict request makes the stub try to open its file.
    enum Check
    {
        PROCESS,
        SERVICE,
        PORT
    };
    // m_fileName is not copied, so the string must outlive the reader; the tests pass literals.
    ResultFileReader(Check check, const char* fileName) : m_check(check), m_fileName(fileName), m_tries(0), m_opened(0)
    {
    }
    int Tries() const { return m_tries; }
    int Opened() const { return m_opened; }

    HRESULT STDMETHODCALLTYPE CheckProcess(const char*, char*, int*) override { return TryToRead(PROCESS); }
    HRESULT STDMETHODCALLTYPE CheckService(const char*, int*, char*) override { return TryToRead(SERVICE); }
    HRESULT STDMETHODCALLTYPE CheckPort(int, int, int, int*, char*) override { return TryToRead(PORT); }

private:
    // Other kinds of request return S_OK at once; the verdict output is never filled.
    HRESULT TryToRead(Check check)
    {
        if (check != m_check)
            return S_OK;
        ++m_tries;
        // The open asks to share reading and writing because the scan holds the file open for
        // writing; it succeeds only if the scan's sharing mode lets readers in.
        HANDLE file = CreateFileA(m_fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
        if (file != INVALID_HANDLE_VALUE)
        {
            ++m_opened;
            CloseHandle(file);
        }
        return S_OK;
    }

    Check m_check;
    const char* m_fileName;
    int m_tries;
    int m_opened;
};

// Like every other result file, the process, service and socket files are shared for reading
// while they are written: a program that opens one meanwhile reads what is there so far instead
// of failing, and nobody else can write to it.
TEST_F(ProcessScannerTest, ResultFilesCanBeReadWhileTheScanWritesThem)
{
    ChildProcess child;
    // A listening child gives the socket scan a port, so CheckPort gets asked.
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), "tcp-listen"));
    TestService service("SentrovaSysShared", "Sentrova Sys Shared");
    ASSERT_TRUE(service.Create() && service.Start());
    const struct
    {
        ResultFileReader::Check check;
        const char* fileName;
        int (*scan)(HANDLE hLog);
    } cases[] = {
        {ResultFileReader::PROCESS, "process.tmp", ScanProcessesAndServices},
        {ResultFileReader::SERVICE, "service.tmp", ScanProcessesAndServices},
        {ResultFileReader::PORT, "socket.tmp", ScanSocketPorts},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fileName);
        ResultFileReader reader(c.check, c.fileName);
        {
            // The reader is installed only for this one scan.
            systest::ScopedGlobalReference installed(&reader);
            RunScan(c.scan);
        }
        // At least one request of the chosen kind must have come during the scan, and each attempt
        // must have opened the file.
        EXPECT_GT(reader.Tries(), 0);
        EXPECT_EQ(reader.Tries(), reader.Opened());
    }
}

// With Wine reporting Windows 98, the scanner walks with Tool Help, which names executables.
TEST_F(ProcessScannerTest, Win9xWalkRecordsExecutableNames)
{
    // Wine reports Windows 98 to the helper only for the scope of this object.
    testutil::ScopedWineVersion win98("sys_runscan.exe", "win98");
    // The helper runs the process scan in the work directory, with a 60-second limit, and must
    // exit with 0.
    EXPECT_EQ(0, testutil::RunProcess("\"" + HelperPath("sys_runscan.exe") + "\" process", 60000,
                                      m_work.Path().c_str()));
    const std::string processFile = testutil::ReadFileBytes("process.tmp");
    const std::string log = testutil::ReadFileBytes("scan.log");
    // The helper's own record ends in its bare executable name.
    EXPECT_NE(std::string::npos, ("\r\n" + processFile).find("=sys_runscan.exe\r\n"));
    // No line may hold a backslash, so no record carries a full path.
    for (const std::string& line : SplitLines(processFile))
        EXPECT_EQ(std::string::npos, line.find('\\')) << line;
    // The helper's scan.log must match the log rebuilt from both result files.
    EXPECT_EQ(LogFromResultFiles(processFile, testutil::ReadFileBytes("service.tmp")), log);
}
}
