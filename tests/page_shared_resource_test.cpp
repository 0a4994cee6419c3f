// The shared resource page of a test copy of the real program, driven from outside after a real
// run. Wine has no shares and a NetShareDel that deletes nothing: the copy finds the stand-in
// netapi32.dll beside it (tests/stand_in.h), which lists known shares and records each
// NetShareDel. Start types of "Browser" and "lanmanserver" and the default-share values are
// read back from the prefix's service manager and registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/sheet_test_util.h"
#include "tests/stand_in.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using sheettest::Program;
using sheettest::ScopedService;
using sheettest::Sheet;

// The default-share values live under this key. SetUp creates it, and m_serverValues restores the
// two values around each test.
const char kServerParameters[] = "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters";
const char kIpcQuestion[] = "Do you want to close IPC$ permanently ?";
const char kDefaultQuestion[] = "This is default share, Do you want to close it permanently ? ";

std::string Deleted(const char* share)
{
    return std::string("Shared Resource [ ") + share + " ] has been delete from windows";
}

// The default-share values as REG_DWORD, or -1 when missing.
long ServerValue(const char* name)
{
    // Returns -1 when the key is missing, the value is missing, or its type is not REG_DWORD. The
    // buffer is four bytes, so a larger value fails the query and also yields -1.
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServerParameters, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long>(value) : -1;
}

class SharedResourcePageTest : public testing::Test
{
protected:
    // Both services start as SERVICE_DISABLED, so any start-type change made by a close or restart
    // shows up as a different value.
    SharedResourcePageTest()
        : m_program("Sentrova.exe", "SentrovaSharesTest.exe"),
          m_browser("Browser", "stops", SERVICE_DISABLED),
          m_server("lanmanserver", "stops", SERVICE_DISABLED, true),
          m_serverValues(HKEY_LOCAL_MACHINE, kServerParameters, {"AutoShareWks", "AutoShareServer"})
    {
    }
    // Clears the variable that RefusedDeletionKeepsTheLine sets, so later tests in the same
    // process run the program without it.
    ~SharedResourcePageTest() override { SetEnvironmentVariableA("SYS_NETAPI_DELETE", NULL); }

    // SetUp only checks readiness and creates the key. The run itself happens per test in
    // RunAndOpen, so a test can change the environment first.
    void SetUp() override
    {
        ASSERT_TRUE(m_program.IsReady());
        ASSERT_TRUE(m_browser.IsReady());
        ASSERT_TRUE(m_server.IsReady());
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kServerParameters, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &key, NULL));
        RegCloseKey(key);
    }

    void RunAndOpen()
    {
        // The program path is quoted, so a path containing spaces stays a single argument.
        sheettest::RunOrSkip(m_window, {sheettest::SHARE_CATEGORY}, "\"" + m_program.Path() + "\"");
        if (HasFatalFailure() || IsSkipped())
            return;
        m_before = testutil::ReadFileBytes("sharedresource.tmp");
        // Removes the call log written during the run, so NetapiCalls afterwards holds only the
        // calls made by button presses.
        DeleteFileA("netapi-calls.txt");
        ASSERT_TRUE(m_sheet.Open());
        int dangerous = 0;
        // Counts the result lines whose flag is "1"; five such lines are expected from the known
        // shares.
        for (const std::string& line : systest::SplitLines(m_before))
            dangerous += line.compare(0, 2, "1=") == 0;
        ASSERT_EQ(5, dangerous);   // the stand-in's dangerous shares
        // A single tab whose title carries that same count of 5.
        ASSERT_EQ(std::vector<std::string>{"Shared Resource (5)"}, m_sheet.TabTexts());
    }

    void Select(const char* share)
    {
        ASSERT_TRUE(m_sheet.SelectText(sheettest::SHARE_LIST, share)) << share;
    }

    // Queues the answers for any yes/no questions before pressing, so they are consumed in order.
    // The boxes argument is the number of boxes Press waits for and returns.
    std::vector<testutil::AnsweredBox> CloseShare(const char* share, std::vector<int> answers, size_t boxes)
    {
        Select(share);
        m_window.Answerer().QueueAnswers(answers);
        return m_sheet.Press(sheettest::CLOSE_SHARE, boxes);
    }

    testutil::ScopedWorkDir m_work;
    standin::ScopedNetapiProgram m_program;
    ScopedService m_browser;
    ScopedService m_server;
    testutil::ScopedRegValues m_serverValues;
    Program m_window;
    Sheet m_sheet{m_window};
    std::string m_before;
};

TEST_F(SharedResourcePageTest, ShowsWhatTheSelectedShareIsAndWhyItMatters)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    const struct
    {
        const char* share;
        const char* path;
        const char* comment;
        const char* users;
        const char* verdict;
    } cases[] = {
        {"Public", "C:\\Public", "Read only, one user", "1", "Somebody is connecting to this shared resource"},
        {"IPC$", "", "Remote IPC", "0", "This share can be used to probe system information"},
        {"ADMIN$", "C:\\windows", "Remote Admin", "0", "This share is a default share for administrator"},
        {"Docs", "C:\\Docs", "Other bits", "0", "No"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.share);
        Select(c.share);
        EXPECT_EQ(c.share, m_sheet.Field(sheettest::SHARE_NAME));
        EXPECT_EQ(c.path, m_sheet.Field(sheettest::SHARE_PATH));
        EXPECT_EQ(c.comment, m_sheet.Field(sheettest::SHARE_COMMENT));
        EXPECT_EQ(c.users, m_sheet.Field(sheettest::SHARE_USERS));
        EXPECT_EQ(c.verdict, m_sheet.Field(sheettest::SHARE_MALICIOUS));
    }
    EXPECT_TRUE(m_sheet.Close());
}

// Closing now: the share goes through NetShareDel and its line goes; the result file stays.
TEST_F(SharedResourcePageTest, CloseShareNowDeletesTheShareAndItsLine)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    const struct
    {
        const char* share;
        std::vector<int> answers;
        std::vector<std::string> texts;
    } cases[] = {
        {"IPC$", {IDNO}, {kIpcQuestion, Deleted("IPC$")}},
        {"C$", {IDNO}, {kDefaultQuestion, Deleted("C$")}},
        {"ADMIN$", {}, {Deleted("ADMIN$")}},   // its second character is not "$": no question
    };
    // The call log is never reset between cases, so the expected text grows by one NetShareDel
    // line per share closed.
    std::string calls;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.share);
        std::vector<testutil::AnsweredBox> boxes = CloseShare(c.share, c.answers, c.texts.size());
        ASSERT_EQ(c.texts.size(), boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_EQ(c.texts[i], boxes[i].text);
            EXPECT_EQ("Prompt", boxes[i].caption);
        }
        EXPECT_EQ(-1, m_sheet.FindLine(sheettest::SHARE_LIST, c.share));
        calls += std::string("NetShareDel ") + c.share + "\r\n";
        EXPECT_EQ(calls, standin::NetapiCalls());
    }
    // Deleting shares now leaves the run's result file as it was.
    EXPECT_EQ(m_before, testutil::ReadFileBytes("sharedresource.tmp"));
    // An immediate close touches no start type and writes no default-share value.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), m_browser.StartType());
    EXPECT_EQ(-1, ServerValue("AutoShareServer"));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(SharedResourcePageTest, CloseSharePermanentlyChangesStartTypesOrDefaultShareValuesOnly)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    std::vector<std::string> lines = m_sheet.Lines(sheettest::SHARE_LIST);

    // Answering IDYES takes the permanent path: a second box captioned "Success" follows the
    // question.
    std::vector<testutil::AnsweredBox> boxes = CloseShare("IPC$", {IDYES}, 2);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(kIpcQuestion, boxes[0].text);
    EXPECT_EQ("Success", boxes[1].caption);
    EXPECT_EQ("IPC$ will be permanently close at next startup", boxes[1].text);
    // Closing IPC$ permanently sets both services to start on demand.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), m_browser.StartType());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), m_server.StartType());

    boxes = CloseShare("C$", {IDYES}, 2);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(kDefaultQuestion, boxes[0].text);
    EXPECT_EQ("Success", boxes[1].caption);
    EXPECT_EQ("All Default Shares are closed, You have to reboot windows", boxes[1].text);
    // Closing C$ permanently writes 0 to both default-share values, which were missing before.
    EXPECT_EQ(0, ServerValue("AutoShareWks"));
    EXPECT_EQ(0, ServerValue("AutoShareServer"));

    // The permanent path deletes no share and removes no line, so the list is unchanged and the
    // call log stays empty.
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::SHARE_LIST));
    EXPECT_EQ("", standin::NetapiCalls());
    EXPECT_TRUE(m_sheet.Close());
}

// With no record for undo possible (a file where the backup folder would be made), every way of
// closing a share says so and changes nothing: no share deleted, no start type, no value.
TEST_F(SharedResourcePageTest, NothingIsChangedWhenTheUndoRecordCannotBeWritten)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    // A plain file named "backup" occupies the place where the backup folder would be created, so
    // the undo record cannot be written.
    testutil::WriteFileBytes("backup", "a file where the backup folder would be made");
    const std::string notRecorded =
        "Nothing was changed: what the repair would change could not be saved for undo in the backup folder.";
    std::vector<std::string> lines = m_sheet.Lines(sheettest::SHARE_LIST);
    const struct
    {
        const char* share;
        std::vector<int> answers;
        std::vector<std::string> texts;
    } cases[] = {
        {"IPC$", {IDYES}, {kIpcQuestion, notRecorded}},       // its services set to start on demand
        {"C$", {IDYES}, {kDefaultQuestion, notRecorded}},     // the default-share values
        {"ADMIN$", {}, {notRecorded}},                        // deleted now
        {"IPC$", {IDNO}, {kIpcQuestion, notRecorded}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.share);
        std::vector<testutil::AnsweredBox> boxes = CloseShare(c.share, c.answers, c.texts.size());
        ASSERT_EQ(c.texts.size(), boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_EQ(c.texts[i], boxes[i].text);
            EXPECT_EQ("Prompt", boxes[i].caption);
        }
    }
    // After all four attempts, nothing the permanent or immediate paths would touch has changed:
    // no lines gone, no calls logged, start types still disabled, values still missing.
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::SHARE_LIST));
    EXPECT_EQ("", standin::NetapiCalls());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), m_browser.StartType());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), m_server.StartType());
    EXPECT_EQ(-1, ServerValue("AutoShareWks"));
    EXPECT_EQ(-1, ServerValue("AutoShareServer"));
    EXPECT_TRUE(m_sheet.Close());
}

// NetShareDel refusing: nothing is said (as before) and the line stays.
TEST_F(SharedResourcePageTest, RefusedDeletionKeepsTheLine)
{
    // Set before RunAndOpen, so that the program started by the run inherits it. The destructor
    // clears it afterwards.
    SetEnvironmentVariableA("SYS_NETAPI_DELETE", "fail");
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    std::vector<std::string> lines = m_sheet.Lines(sheettest::SHARE_LIST);
    // Docs is closed without any question, and the refused deletion shows no box.
    std::vector<testutil::AnsweredBox> boxes = CloseShare("Docs", {}, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::SHARE_LIST));
    // The deletion is still attempted and logged even though it is refused.
    EXPECT_EQ("NetShareDel Docs\r\n", standin::NetapiCalls());
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(SharedResourcePageTest, RestartIpcOnlyWhenIpcIsGone)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    // With IPC$ still present, the restart only reports it open and leaves the Browser start type
    // disabled.
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::RESTART_IPC, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ("IPC$ has been opened", boxes[0].text);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), m_browser.StartType());

    // Closing IPC$ now, with IDNO, yields the question and the deletion box. That removes IPC$
    // before the second restart.
    ASSERT_EQ(2u, CloseShare("IPC$", {IDNO}, 2).size());
    boxes = m_sheet.Press(sheettest::RESTART_IPC, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Success", boxes[0].caption);
    EXPECT_EQ("IPC$ will be started at next startup", boxes[0].text);
    // After IPC$ is gone, restarting sets both services to automatic start.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), m_browser.StartType());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), m_server.StartType());
    EXPECT_TRUE(m_sheet.Close());
}

// Without the "Browser" service the permanent closing stops after the question, silently.
TEST_F(SharedResourcePageTest, PermanentClosingWithoutTheBrowserServiceEndsSilently)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    // The Browser service is removed after the run, so IPC$ is still listed and can be selected.
    m_browser.Remove();
    std::vector<testutil::AnsweredBox> boxes = CloseShare("IPC$", {IDYES}, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(kIpcQuestion, boxes[0].text);
    // The lanmanserver start type is untouched, so the closing ends before any start type is
    // changed.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), m_server.StartType());
    EXPECT_NE(-1, m_sheet.FindLine(sheettest::SHARE_LIST, "IPC$"));
    EXPECT_TRUE(m_sheet.Close());
}
}
