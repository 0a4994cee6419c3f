// The opening port page of the real program, driven from outside after a real run, on a real
// listener process holding three sockets.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sheet_test_util.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using sheettest::Program;
using sheettest::Sheet;
using systest::ChildProcess;
using systest::HelperPath;

// The helper is copied under this name so the reference entry built in the fixture's constructor
// names it.
const char kListener[] = "page_listener.exe";
const char kQuestion[] = "This operation will terminate the relevant process and all of its ports, do you want to continue?";

// The list text of a "socket.tmp" line's fields.
std::string ListTextOf(const std::vector<std::string>& fields)
{
    char text[128];
    snprintf(text, sizeof(text), "%s : %5s : %s", fields[2].c_str(), fields[4].c_str(), fields[3].c_str());
    return text;
}

// Walks a process snapshot and returns the id of the first entry whose executable name matches,
// case ignored; 0 when none does.
DWORD ProcessIdOf(const char* exeName)
{
    DWORD found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    // The loop stops as soon as found is non-zero.
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, exeName) == 0)
            found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

class OpeningPortPageTest : public testing::Test
{
protected:
    // Tells the reference component to flag kListener, which the malicious field then shows for
    // each listener line.
    OpeningPortPageTest() : m_reference({std::string("process | ") + kListener + " | 1 | Listener"}) {}

    void SetUp() override
    {
        m_listenerPath = m_work.Path() + "\\" + kListener;
        // FALSE lets the copy overwrite a file already in the work folder.
        ASSERT_TRUE(CopyFileA(HelperPath("sys_sockets.exe").c_str(), m_listenerPath.c_str(), FALSE));
        ASSERT_TRUE(m_listener.Start(m_listenerPath, "pad:100 tcp-listen tcp-local udp"));
        // One socket per kind named in the arguments; the rest of the fixture relies on exactly
        // three.
        ASSERT_EQ(3u, m_listener.Sockets().size());
    }

    // Runs the socket category; `extraLines` are added to "socket.tmp" after the run.
    void RunAndOpen(const std::string& extraLines = "")
    {
        // May skip or fail fatally; the check right after stops before the file is read.
        sheettest::RunOrSkip(m_program, {sheettest::SOCKET_CATEGORY});
        if (HasFatalFailure() || IsSkipped())
            return;
        // Extra lines go in after the run and before the sheet opens, so the page reads them as if
        // the scan had found them.
        if (!extraLines.empty())
            testutil::WriteFileBytes("socket.tmp", testutil::ReadFileBytes("socket.tmp") + extraLines);
        // Snapshot taken after any extras, for the check that closing a port leaves the file as it
        // was.
        m_before = testutil::ReadFileBytes("socket.tmp");
        // What the scanner made of the listener's sockets (Wine tells it less than Windows).
        for (const std::string& line : systest::SplitLines(m_before))
        {
            std::vector<std::string> fields = systest::SplitFields(line);
            // A scan line has seven fields with the process id second; only the listener's lines
            // are kept, in file order.
            if (fields.size() == 7 && fields[1] == std::to_string(m_listener.Pid()))
                m_listenerLines.push_back(fields);
        }
        ASSERT_EQ(3u, m_listenerLines.size());
        // Opened once the file is final; every listener line must then be listed under its
        // ListTextOf text.
        ASSERT_TRUE(m_sheet.Open());
        for (const std::vector<std::string>& fields : m_listenerLines)
            ASSERT_GE(m_sheet.FindLine(sheettest::PAGE_LIST, ListTextOf(fields)), 0) << ListTextOf(fields);
    }

    void Select(const std::string& text)
    {
        ASSERT_TRUE(m_sheet.SelectText(sheettest::PAGE_LIST, text)) << text;
    }

    // m_program is declared before m_sheet, which is built from it, so it is constructed first and
    // destroyed last.
    testutil::ScopedWorkDir m_work;
    testutil::ScopedReference m_reference;
    std::string m_listenerPath;
    ChildProcess m_listener;
    Program m_program;
    Sheet m_sheet{m_program};
    std::string m_before;
    std::vector<std::vector<std::string>> m_listenerLines;
};

TEST_F(OpeningPortPageTest, ShowsTheSelectedSocket)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    for (const std::vector<std::string>& fields : m_listenerLines)
    {
        SCOPED_TRACE(ListTextOf(fields));
        Select(ListTextOf(fields));
        EXPECT_EQ(fields[2], m_sheet.Field(sheettest::PORT_PROTOCOL));
        EXPECT_EQ(fields[4], m_sheet.Field(sheettest::PORT_NUMBER));
        EXPECT_EQ(fields[3], m_sheet.Field(sheettest::PORT_LOCAL_IP));
        // The file's "yes", in any case, is shown as "Yes"; anything else as "No".
        EXPECT_EQ(lstrcmpiA(fields[6].c_str(), "yes") == 0 ? "Yes" : "No", m_sheet.Field(sheettest::PORT_LISTENING));
        EXPECT_EQ(m_listenerPath, m_sheet.Field(sheettest::PORT_PROCESS));
        EXPECT_EQ("This port might be a trojan port", m_sheet.Field(sheettest::PORT_MALICIOUS));
    }
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(OpeningPortPageTest, NoToTheQuestionChangesNothing)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    // Taken before the press, so the list after "No" can be compared line for line.
    std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    Select(ListTextOf(m_listenerLines[0]));
    // IDNO answers the question box, the only box awaited here.
    m_program.Answerer().QueueAnswers({IDNO});
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::CLOSE_PORT, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ(kQuestion, boxes[0].text);
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));
    // The listener's id must still be among the running processes.
    std::vector<DWORD> running = systest::ListProcessIds();
    EXPECT_NE(running.end(), std::find(running.begin(), running.end(), m_listener.Pid()));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(OpeningPortPageTest, ClosePortEndsTheProcessAndDropsAllItsLines)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    const size_t linesBefore = m_sheet.Lines(sheettest::PAGE_LIST).size();
    // Opened before the press, so the wait below can watch this process end.
    HANDLE watch = OpenProcess(SYNCHRONIZE, FALSE, m_listener.Pid());
    Select(ListTextOf(m_listenerLines[1]));
    m_program.Answerer().QueueAnswers({IDYES});
    // Two boxes: the question, answered yes, then the result.
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::CLOSE_PORT, 2);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(kQuestion, boxes[0].text);
    EXPECT_EQ("Sentrova", boxes[1].caption);
    EXPECT_EQ("All ports opened by " + m_listenerPath + " are closed.", boxes[1].text);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watch, 10000));
    CloseHandle(watch);
    for (const std::vector<std::string>& fields : m_listenerLines)
        EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, ListTextOf(fields))) << ListTextOf(fields);
    // The list loses just the listener's three lines, whichever of them was selected.
    EXPECT_EQ(linesBefore - 3, m_sheet.Lines(sheettest::PAGE_LIST).size());
    // Closing changes only the list; the run's file keeps its bytes.
    EXPECT_EQ(m_before, testutil::ReadFileBytes("socket.tmp"));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(OpeningPortPageTest, ClosePortOfAnEndedProcessNamesTheSystemsError)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    DWORD endedId = m_listener.Pid();
    m_listener.Terminate();
    // Wine lets an ended process be opened for a moment.
    DWORD error = 0;
    // Polls for up to 10 seconds until the ended id can no longer be opened; error keeps the code
    // of that failed open.
    for (DWORD began = GetTickCount(); GetTickCount() - began < 10000; Sleep(50))
    {
        HANDLE gone = OpenProcess(0x1F0FFF, FALSE, endedId);
        error = GetLastError();
        if (!gone)
            break;
        CloseHandle(gone);
        // Reset after each open that succeeded, so a timeout leaves 0 and the assertion below
        // fails.
        error = 0;
    }
    ASSERT_NE(0u, error);
    std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    Select(ListTextOf(m_listenerLines[0]));
    m_program.Answerer().QueueAnswers({IDYES});
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::CLOSE_PORT, 2);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("Sentrova", boxes[1].caption);
    // The text carries the path and the same error code the test got itself.
    EXPECT_EQ("Can't open process : " + m_listenerPath + " Error Code : " + std::to_string(error), boxes[1].text);
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));
    EXPECT_TRUE(m_sheet.Close());
}

// The service manager's and the program's own lines (added to the run's file: neither holds a
// socket here) are refused at once, without the question.
TEST_F(OpeningPortPageTest, ClosePortRefusesVitalProcessesAndTheProgram)
{
    // services.exe must be running for its line to be added.
    DWORD services = ProcessIdOf("services.exe");
    ASSERT_NE(0u, services);
    char system[MAX_PATH] = {0};
    GetSystemDirectoryA(system, sizeof(system));
    // The program's id is known only once it runs: its line is added after the run.
    sheettest::RunOrSkip(m_program, {sheettest::SOCKET_CATEGORY});
    if (HasFatalFailure() || IsSkipped())
        return;
    // Two lines in the scan's layout: services.exe on port 1 and the program on port 2, so the
    // list texts below tell them apart.
    testutil::WriteFileBytes("socket.tmp", testutil::ReadFileBytes("socket.tmp") + "0=" + std::to_string(services) +
                                               "=TCP=0.0.0.0=1=" + system + "\\services.exe=Yes\r\n" + "0=" +
                                               std::to_string(m_program.Id()) + "=TCP=0.0.0.0=2=" +
                                               HelperPath("Sentrova.exe") + "=Yes\r\n");
    ASSERT_TRUE(m_sheet.Open());
    const struct
    {
        const char* line;
        const char* message;
    } cases[] = {
        {"TCP :     1 : 0.0.0.0", "Windows can't run without this process, it will not be terminated"},
        {"TCP :     2 : 0.0.0.0", "This is Sentrova itself, it can't be terminated here"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
        Select(c.line);
        // One box only: the refusal comes without the question.
        std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::CLOSE_PORT, 1);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Prompt", boxes[0].caption);
        EXPECT_EQ(c.message, boxes[0].text);
        EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));
    }
    // The service manager still runs under the id read at the start.
    EXPECT_EQ(services, ProcessIdOf("services.exe"));
    EXPECT_TRUE(m_sheet.Close());
}
}
