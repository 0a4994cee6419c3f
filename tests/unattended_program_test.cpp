// The unattended scan of the real program ("Sentrova.exe /scan"), run as a separate process in the
// throwaway prefix on a machine state the tests seed and restore: its exit codes, its report read
// by Python's json module against the result files (tests/unattended_report_check.py), its log
// against a run of the window on the same state, baselines, the keystroke it sends itself, and the
// refusals that end it with exit code 2.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "reference/IReference.h"
#include "tests/ext_page_util.h"
#include "tests/submit_test_util.h"
#include "tests/testutil.h"

namespace
{
const DWORD kRunTimeoutMs = 120000;
const DWORD kCheckTimeoutMs = 60000;
const DWORD kWindowTimeoutMs = 30000;
const char kPython[] = "Z:\\usr\\bin\\python3";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kSearchHooksKey[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
const char kDefaultSearchHook[] = "{CFBFAE00-17A6-11D0-99CB-00C04FD64497}";
const char kRestrictionsKey[] = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";

std::string ProgramPath()
{
    return testutil::BinDir() + "\\Sentrova.exe";
}

std::string HostsPath()
{
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    return std::string(windows) + "\\system32\\drivers\\etc\\hosts";
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Stops a service for the test (Wine starts RPCSS on demand and stops it when idle): runs
// compared with each other must see the same running services.
void StopService(const char* name)
{
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? OpenServiceA(manager, name, SERVICE_ALL_ACCESS) : NULL;
    SERVICE_STATUS status = {};
    if (service && ControlService(service, SERVICE_CONTROL_STOP, &status))
    {
        for (int i = 0; i < 250 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
            Sleep(20);
    }
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
}

struct WindowSearch
{
    DWORD processId;
    bool visible;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM context)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && IsWindowVisible(window))
        search->visible = true;
    return TRUE;
}

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
    bool showedWindow = false;
};

HANDLE InheritableFile(const std::string& path)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, NULL);
}

// Runs Sentrova.exe with the arguments in the current directory, its standard output and error
// sent to files as a script's redirection sends them, and looks for a visible window of it
// while it runs: one that shows (a message box would wait for a person) ends it at once.
RunResult RunProgram(const std::string& arguments)
{
    static int runs = 0;
    std::string base = "run-" + std::to_string(++runs);
    HANDLE out = InheritableFile(base + ".out");
    HANDLE err = InheritableFile(base + ".err");
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + ProgramPath() + "\" " + arguments;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    RunResult result;
    BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (!started)
        return result;
    CloseHandle(process.hThread);
    DWORD began = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT)
    {
        WindowSearch search = {process.dwProcessId, false};
        EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        result.showedWindow = result.showedWindow || search.visible;
        if (search.visible || GetTickCount() - began > kRunTimeoutMs)
        {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            break;
        }
    }
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    result.exitCode = static_cast<int>(code);
    result.out = testutil::ReadFileBytes(base + ".out");
    result.err = testutil::ReadFileBytes(base + ".err");
    return result;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// What tests/unattended_report_check.py found in a folder's report.
struct ReportCheck
{
    bool ran = false;
    std::vector<std::string> errors;
    std::vector<std::string> newFindings;
    std::vector<std::string> gone;
    int flagged = -1;
    int findings = -1;
    int exitCode = -1;
};

ReportCheck CheckReport(const std::string& folder)
{
    std::string resultPath = folder + "\\check.txt";
    DeleteFileA(resultPath.c_str());
    std::string command = std::string(kPython) + " " + Quoted(std::string(SENTROVA_SOURCE_DIR) + "/tests/unattended_report_check.py") +
                          " " + Quoted(submittest::UnixPath(folder)) + " cp" + std::to_string(GetACP()) + " " +
                          Quoted(submittest::UnixPath(resultPath));
    ReportCheck check;
    // No handle to wait on: the file says it ended.
    if (!testutil::StartHostProgram(command))
        return check;
    DWORD began = GetTickCount();
    while (!testutil::FileExists(resultPath))
    {
        if (GetTickCount() - began > kCheckTimeoutMs)
            return check;
        Sleep(50);
    }
    check.ran = true;
    for (const std::string& line : SplitLines(testutil::ReadFileBytes(resultPath)))
    {
        if (line.compare(0, 7, "error: ") == 0)
            check.errors.push_back(line.substr(7));
        else if (line.compare(0, 4, "new\t") == 0)
            check.newFindings.push_back(line.substr(4));
        else if (line.compare(0, 5, "gone\t") == 0)
            check.gone.push_back(line.substr(5));
        else if (line.compare(0, 8, "flagged ") == 0)
            check.flagged = atoi(line.c_str() + 8);
        else if (line.compare(0, 9, "findings ") == 0)
            check.findings = atoi(line.c_str() + 9);
        else if (line.compare(0, 5, "exit ") == 0)
            check.exitCode = atoi(line.c_str() + 5);
    }
    return check;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A machine with nothing a scan flags: the loop-back hosts file, the default URL search hook, no
// browser restriction, RPCSS stopped. Everything is put back afterwards.
class CleanMachine
{
public:
    CleanMachine()
        : m_hosts(HostsPath()),
          m_searchHooks(HKEY_CURRENT_USER, kSearchHooksKey),
          m_restrictions(HKEY_CURRENT_USER, kRestrictionsKey)
    {
        testutil::WriteFileBytes(HostsPath(), "127.0.0.1 localhost\r\n");
        testutil::SetRegValue(HKEY_CURRENT_USER, kSearchHooksKey, kDefaultSearchHook, REG_SZ, std::string(" ", 2));
        StopService("RpcSs");
    }

private:
    testutil::ScopedFileRestore m_hosts;
    testutil::ScopedRegValues m_searchHooks;
    testutil::ScopedRegValues m_restrictions;
};

class UnattendedScan : public ::testing::Test
{
protected:
    std::string Folder(const char* name) const { return m_dir.Path() + "\\" + name; }

    testutil::ScopedWorkDir m_dir;
    CleanMachine m_machine;
};

// Every byte a registry text can hold, but the line ends that would split a result line.
std::string AllTextBytes()
{
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte)
    {
        if (byte != '\r' && byte != '\n')
            bytes += static_cast<char>(byte);
    }
    return bytes;
}

// The same bytes as a result line lists them: each control byte but the tab as "<HH>".
std::string AllTextBytesListed()
{
    std::string listed;
    for (char c : AllTextBytes())
    {
        unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
        {
            char escape[8];
            snprintf(escape, sizeof(escape), "<%02X>", byte);
            listed += escape;
        }
        else
            listed += c;
    }
    return listed;
}
}

TEST_F(UnattendedScan, CleanMachineEndsWithZeroAndSeededMachineWithOne)
{
    // A "-" in an option's value is part of the value, not the maintenance option.
    std::string folder = Folder("scan-logs");
    RunResult clean = RunProgram("/scan /out " + Quoted(folder));
    EXPECT_EQ(0, clean.exitCode) << clean.out << clean.err;
    EXPECT_FALSE(clean.showedWindow);
    EXPECT_EQ("", clean.err);
    std::vector<std::string> lines = SplitLines(clean.out);
    int steps = 0;
    for (const std::string& line : lines)
        steps += line.compare(0, 5, "Step ") == 0;
    EXPECT_EQ(16, steps) << clean.out;
    EXPECT_TRUE(Contains(clean.out, "Log:    " + folder + "\\overall.log\r\n")) << clean.out;
    EXPECT_TRUE(Contains(clean.out, "Report: " + folder + "\\overall.json\r\n")) << clean.out;
    ReportCheck cleanReport = CheckReport(folder);
    ASSERT_TRUE(cleanReport.ran) << "python3 did not answer";
    EXPECT_EQ("", Joined(cleanReport.errors));
    EXPECT_EQ(0, cleanReport.flagged);
    EXPECT_GT(cleanReport.findings, 0);

    // A hosts entry that redirects, a browser restriction, and a Run value holding every byte a
    // text can (quotes, backslashes, "=", control characters, the upper half of the code page).
    testutil::WriteFileBytes(HostsPath(), "127.0.0.1 localhost\r\n10.1.2.3 ads.example.com\r\n");
    testutil::SetRegValue(HKEY_CURRENT_USER, kRestrictionsKey, "GeneralTab", REG_DWORD, std::string("\1\0\0\0", 4));
    testutil::ScopedRegValues run(HKEY_CURRENT_USER, kRunKey, {"SentrovaEveryByte"});
    std::string command = AllTextBytes();
    testutil::SetRegValue(HKEY_CURRENT_USER, kRunKey, "SentrovaEveryByte", REG_SZ, command + std::string(1, '\0'));
    std::string seededFolder = Folder("seeded");
    RunResult seeded = RunProgram("/scan /out " + Quoted(seededFolder));
    EXPECT_EQ(1, seeded.exitCode) << seeded.out << seeded.err;
    ReportCheck seededReport = CheckReport(seededFolder);
    ASSERT_TRUE(seededReport.ran);
    EXPECT_EQ("", Joined(seededReport.errors));
    EXPECT_EQ(2, seededReport.flagged);   // the hosts entry and the restriction
    EXPECT_TRUE(Contains(testutil::ReadFileBytes(seededFolder + "\\autorun.tmp"),
                         "=SentrovaEveryByte=" + AllTextBytesListed() + "\r\n"))
        << "the seeded value is not in the result file: the report check saw nothing of it";
}

namespace
{
std::string Text(HWND window)
{
    char text[256] = {0};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

bool WaitFor(bool (*done)(HWND, HWND), HWND a, HWND b, DWORD timeoutMs)
{
    DWORD began = GetTickCount();
    while (!done(a, b))
    {
        if (GetTickCount() - began > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

// The end of a run: its last status, then the "More ... " button given back (the worker's last change).
bool RunHasEnded(HWND status, HWND more)
{
    return Text(status) == "Scan Finished" && IsWindowEnabled(more);
}

// Starts the program's window in the current directory, presses Start with every category
// ticked, answers the keystroke prompt as the user does, and closes the window after the run.
// Returns whether the run ended.
bool RunThroughTheWindow()
{
    DWORD processId = 0;
    HANDLE process = testutil::StartProcess(Quoted(ProgramPath()), NULL, &processId);
    if (!process)
        return false;
    bool ended = false;
    {
        testutil::MessageBoxAnswerer answerer(processId);
        HWND frame = testutil::WaitForMainFrame(processId, process, kWindowTimeoutMs);
        HWND nav = frame ? GetDlgItem(frame, 0xE900) : NULL;
        HWND panel = nav ? GetDlgItem(nav, 3843) : NULL;
        HWND start = panel ? GetDlgItem(panel, 24577) : NULL;
        if (start)
        {
            HWND status = testutil::ChildAt(panel, 25, 195);
            HWND more = GetDlgItem(nav, 6);
            testutil::Click(start);
            ended = WaitFor(RunHasEnded, status, more, kRunTimeoutMs);
            PostMessageA(frame, WM_CLOSE, 0, 0);
        }
        if (WaitForSingleObject(process, kWindowTimeoutMs) != WAIT_OBJECT_0)
            TerminateProcess(process, 99);
    }
    CloseHandle(process);
    return ended;
}

struct LogSection
{
    std::string title;   // empty for the header
    std::string text;
};

// The header and the sections of a log, each section from its banner (with the empty line before
// it, which the banner writes) to the next one.
std::vector<LogSection> Sections(const std::string& log)
{
    const std::string bar(20, '=');
    std::vector<LogSection> sections(1);
    size_t position = 0;
    while (position < log.size())
    {
        size_t lineEnd = log.find("\r\n", position);
        lineEnd = lineEnd == std::string::npos ? log.size() : lineEnd + 2;
        std::string line = log.substr(position, lineEnd - position);
        bool banner = line.size() > 2 * bar.size() + 2 && line.compare(0, bar.size(), bar) == 0 &&
                      line.compare(line.size() - 2 - bar.size(), bar.size(), bar) == 0;
        if (banner)
        {
            std::string& before = sections.back().text;
            bool emptyLineBefore = before.size() >= 4 && before.compare(before.size() - 4, 4, "\r\n\r\n") == 0;
            if (emptyLineBefore)
                before.resize(before.size() - 2);
            sections.push_back(LogSection{line.substr(bar.size(), line.size() - 2 - 2 * bar.size()),
                                          emptyLineBefore ? "\r\n" : ""});
        }
        sections.back().text += line;
        position = lineEnd;
    }
    return sections;
}

// The header without its time line.
std::string HeaderWithoutTime(const std::string& header)
{
    std::string kept;
    for (const std::string& line : SplitLines(header))
    {
        if (line.compare(0, 20, "* Log created time :") != 0)
            kept += line + "\n";
    }
    return kept;
}
}

TEST_F(UnattendedScan, LogMatchesAWindowRunOnTheSameStateSectionBySection)
{
    std::string windowFolder = Folder("window");
    CreateDirectoryA(windowFolder.c_str(), NULL);
    SetCurrentDirectoryA(windowFolder.c_str());
    ASSERT_TRUE(RunThroughTheWindow()) << "the window's run did not end";
    SetCurrentDirectoryA(m_dir.Path().c_str());
    std::string unattendedFolder = Folder("unattended");
    RunResult result = RunProgram("/scan /out " + Quoted(unattendedFolder));
    ASSERT_EQ(0, result.exitCode) << result.out << result.err;

    std::vector<LogSection> window = Sections(testutil::ReadFileBytes(windowFolder + "\\overall.log"));
    std::vector<LogSection> unattended = Sections(testutil::ReadFileBytes(unattendedFolder + "\\overall.log"));
    ASSERT_EQ(17u, window.size()) << "header and the sections of the 15 steps with a scanner";
    ASSERT_EQ(window.size() + 1, unattended.size());
    EXPECT_EQ(HeaderWithoutTime(window[0].text), HeaderWithoutTime(unattended[0].text));
    for (size_t i = 1; i < window.size(); ++i)
    {
        EXPECT_EQ(window[i].title, unattended[i].title);
        EXPECT_EQ(window[i].text, unattended[i].text) << "section " << window[i].title;
    }
    // What the window asked is decided and written down after the last section.
    EXPECT_EQ("Unattended Scan", unattended.back().title);
    EXPECT_TRUE(Contains(unattended.back().text, "Note :Keystroke test: no key was typed."));
}

TEST_F(UnattendedScan, BaselineReportsTheAddedRunValueNewAndItsRemovalGone)
{
    testutil::ScopedRegValues run(HKEY_CURRENT_USER, kRunKey, {"SentrovaBaselineProbe"});
    RunResult first = RunProgram("/scan /out " + Quoted(Folder("first")));
    ASSERT_NE(2, first.exitCode) << first.err;
    ASSERT_TRUE(CopyFileA((Folder("first") + "\\overall.json").c_str(), Folder("clean.json").c_str(), FALSE));

    testutil::SetRegValue(HKEY_CURRENT_USER, kRunKey, "SentrovaBaselineProbe", REG_SZ,
                          std::string("C:\\Tools\\probe.exe /quiet") + '\0');
    StopService("RpcSs");
    RunResult added = RunProgram("/scan /out " + Quoted(Folder("added")) + " /baseline " + Quoted(Folder("clean.json")));
    EXPECT_EQ(1, added.exitCode) << added.out << added.err;
    ReportCheck addedReport = CheckReport(Folder("added"));
    ASSERT_TRUE(addedReport.ran);
    EXPECT_EQ("", Joined(addedReport.errors));
    EXPECT_EQ("autorun\tlocation=CUR\tvalueName=SentrovaBaselineProbe\tcommand=C:\\Tools\\probe.exe /quiet\n",
              Joined(addedReport.newFindings));
    EXPECT_EQ("", Joined(addedReport.gone));
    ASSERT_TRUE(CopyFileA((Folder("added") + "\\overall.json").c_str(), Folder("with-probe.json").c_str(), FALSE));

    HKEY runKey = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &runKey));
    RegDeleteValueA(runKey, "SentrovaBaselineProbe");
    RegCloseKey(runKey);
    StopService("RpcSs");
    RunResult removed =
        RunProgram("/scan /out " + Quoted(Folder("removed")) + " /baseline " + Quoted(Folder("with-probe.json")));
    EXPECT_EQ(0, removed.exitCode) << removed.out << removed.err;
    ReportCheck removedReport = CheckReport(Folder("removed"));
    ASSERT_TRUE(removedReport.ran);
    EXPECT_EQ("", Joined(removedReport.errors));
    EXPECT_EQ("", Joined(removedReport.newFindings));
    EXPECT_EQ("autorun\tlocation=CUR\tvalueName=SentrovaBaselineProbe\tcommand=C:\\Tools\\probe.exe /quiet\n",
              Joined(removedReport.gone));
}

TEST_F(UnattendedScan, UnusableBaselineEndsWithExitCodeTwoAndTheReasonBeforeScanning)
{
    const std::string report =
        "{\"format\":1,\"findings\":[{\"category\":\"hosts\",\"verdict\":1,\"flagged\":true,"
        "\"fields\":{\"address\":\"10.0.0.1\",\"host\":\"ads.example.com\"}}],\"gone\":[]}";
    const struct
    {
        const char* name;
        std::string content;   // "-" : no file at all
        const char* reason;
    } cases[] = {
        {"missing file", "-", "it cannot be opened"},
        {"empty file", "", "holds no JSON value"},
        {"truncated report", report.substr(0, report.size() / 2), "unexpected end of the file"},
        {"not JSON", "findings: none\r\n", "line 1, column 1: expected a value"},
        {"nested without end", std::string(100000, '['), "nested deeper than 64 levels"},
        {"invalid UTF-8", "{\"findings\":[],\"note\":\"\xC3\x28\"}", "invalid UTF-8"},
        {"a list, not a report", "[]", "not a Sentrova report"},
        {"no findings", "{\"format\":1}", "no \"findings\" list"},
        {"newer format", "{\"format\":2,\"findings\":[]}", "format this version does not know"},
        {"finding without fields", "{\"findings\":[{\"category\":\"hosts\",\"verdict\":1}]}",
         "finding 1 of \"findings\": \"fields\" is missing"},
        {"field that is no text", "{\"findings\":[{\"category\":\"hosts\",\"verdict\":1,\"fields\":{\"host\":7}}]}",
         "not a string"},
    };
    for (const auto& c : cases)
    {
        std::string path = Folder("baseline.json");
        DeleteFileA(path.c_str());
        if (c.content != "-")
            testutil::WriteFileBytes(path, c.content);
        std::string folder = Folder("out");
        RunResult result = RunProgram("/scan /out " + Quoted(folder) + " /baseline " + Quoted(path));
        EXPECT_EQ(2, result.exitCode) << c.name;
        EXPECT_TRUE(Contains(result.err, "Sentrova: the baseline " + path + " cannot be used: ")) << c.name << ": " << result.err;
        EXPECT_TRUE(Contains(result.err, c.reason)) << c.name << ": " << result.err;
        EXPECT_FALSE(testutil::FileExists(folder + "\\overall.log")) << c.name << ": the scan ran";
    }
}

TEST_F(UnattendedScan, HugeBaselineIsRefusedUnread)
{
    std::string path = Folder("huge.json");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LONG high = 0;
    SetFilePointer(file, 300 * 1024 * 1024, &high, FILE_BEGIN);   // sparse: nothing is written
    SetEndOfFile(file);
    CloseHandle(file);
    RunResult result = RunProgram("/scan /out " + Quoted(Folder("out")) + " /baseline " + Quoted(path));
    EXPECT_EQ(2, result.exitCode);
    EXPECT_TRUE(Contains(result.err, "it is larger than 256 MiB")) << result.err;
}

TEST_F(UnattendedScan, FolderThatCannotBeWrittenEndsWithExitCodeTwoAndSaysWhich)
{
    char freeDrive = 0;
    DWORD drives = GetLogicalDrives();
    for (char letter = 'Q'; letter <= 'Y' && !freeDrive; ++letter)
        freeDrive = (drives & (1u << (letter - 'A'))) ? 0 : letter;
    ASSERT_NE(0, freeDrive);
    std::string file = Folder("a-file");
    testutil::WriteFileBytes(file, "x");
    const struct
    {
        std::string folder;
        std::string message;
    } cases[] = {
        // Linux's /proc, as Wine shows it: a folder nobody may create files in, not even root.
        {"Z:\\proc", "cannot write Z:\\proc\\overall.log"},
        {"Z:\\proc\\sentrova-out", "cannot create the folder Z:\\proc\\sentrova-out"},
        {std::string(1, freeDrive) + ":\\scan-logs", "cannot create the folder " + std::string(1, freeDrive) + ":\\scan-logs"},
        {file, file + " is a file, not a folder"},
    };
    for (const auto& c : cases)
    {
        RunResult result = RunProgram("/scan /out " + Quoted(c.folder));
        EXPECT_EQ(2, result.exitCode) << c.folder;
        EXPECT_TRUE(Contains(result.err, "Sentrova: " + c.message)) << c.folder << ": " << result.err;
        EXPECT_EQ("", result.out) << c.folder;
    }
}

// The keystroke the program sends itself reaches its message queue: a logger that hooks the queue
// is loaded by it between the two module walks and reported as inserted after the keystroke.
TEST_F(UnattendedScan, OwnKeystrokeFindsALoggerThatHooksTheMessageQueue)
{
    std::string hooks = Folder("hooks");
    CreateDirectoryA(hooks.c_str(), NULL);
    std::string library = hooks + "\\queue_logger.dll";
    ASSERT_TRUE(CopyFileA((testutil::BinDir() + "\\ext_hook.dll").c_str(), library.c_str(), FALSE));
    std::string folder = Folder("keystroke");
    {
        extpage::Hooker hooker(library, true);   // on every thread's message queue
        ASSERT_TRUE(hooker.Hooked());
        RunResult result = RunProgram("/scan /out " + Quoted(folder));
        EXPECT_EQ(1, result.exitCode) << result.out << result.err;
    }
    std::string found = testutil::ReadFileBytes(folder + "\\keylogger.tmp");
    EXPECT_EQ(0u, found.find("1=" + library + "=1.2.3.4=")) << found;
    std::string log = testutil::ReadFileBytes(folder + "\\overall.log");
    EXPECT_TRUE(Contains(log, "DLL Path        :" + library + "\r\n")) << log;
    EXPECT_TRUE(Contains(log, "Keyboard Logger :Yes -- Inserted After key stroken\r\n"));
    ReportCheck report = CheckReport(folder);
    ASSERT_TRUE(report.ran);
    EXPECT_EQ("", Joined(report.errors));
}

// Nothing waits for a person: what the window shows in a message box at start-up is decided,
// said on standard error and, when the scan runs, written to the log.
TEST_F(UnattendedScan, StartUpQuestionsAreDecidedWithoutABox)
{
    {
        testutil::ScopedBrokenRegistration broken(CLSID_SentrovaReference);
        ASSERT_TRUE(broken.WasRegistered());
        RunResult result = RunProgram("/scan /out " + Quoted(Folder("no-component")));
        EXPECT_EQ(2, result.exitCode);
        EXPECT_FALSE(result.showedWindow);
        EXPECT_TRUE(Contains(result.err, "Sentrova: Can't Initialize COM Object: the reference component (sentrova.dll) "
                                         "could not be created"))
            << result.err;
        EXPECT_FALSE(testutil::FileExists(Folder("no-component") + "\\overall.log"));
    }

    // A pending library without the makers' signature in the folder the program starts in: not
    // installed, deleted as the window deletes it, and the scan goes on.
    testutil::WriteFileBytes("sentrova.dll", "old library");
    testutil::WriteFileBytes("~update.dll", "new library");
    RunResult result = RunProgram("/scan /out " + Quoted(Folder("rejected-update")));
    EXPECT_NE(2, result.exitCode) << result.err;
    EXPECT_FALSE(result.showedWindow);
    EXPECT_TRUE(Contains(result.err, "Sentrova: The downloaded reference file was not installed")) << result.err;
    EXPECT_EQ("old library", testutil::ReadFileBytes("sentrova.dll"));
    EXPECT_FALSE(testutil::FileExists("~update.dll"));
    std::string log = testutil::ReadFileBytes(Folder("rejected-update") + "\\overall.log");
    EXPECT_TRUE(Contains(log, "Note :The downloaded reference file was not installed: its signature is not valid."))
        << log;
}
