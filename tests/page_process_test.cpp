// The detail sheet and the process page of the real program, driven from outside after a real
// run: tab texts, the list, the selection, Terminate on real child processes.
#include <gtest/gtest.h>
#include <windows.h>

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
using systest::SplitFields;
using systest::SplitLines;

// Name given to the copied helper; the fixture's reference entry flags it.
const char kVictim[] = "page_victim.exe";
// Access mask used when probing whether the ended victim can still be opened.
const DWORD kProcessAllAccess = 0x1F0FFF;

// Counts the lines of file that begin with prefix; each match adds the comparison's bool as 1.
int CountLinesStartingWith(const std::string& file, const char* prefix)
{
    int count = 0;
    for (const std::string& line : SplitLines(file))
        count += line.compare(0, strlen(prefix), prefix) == 0;
    return count;
}

// Field 1 of a split line, or an empty string when it has fewer than two fields; used as the key
// that orders lines in the terminate test.
std::string ProcessIdOf(const std::string& line)
{
    std::vector<std::string> fields = SplitFields(line);
    return fields.size() > 1 ? fields[1] : "";
}

// The real program in the test's work folder, with the reference component told to flag the
// victim program; a copy of a helper that only waits is the victim.
class ProcessPageTest : public testing::Test
{
protected:
    // This entry is what makes the victim's malicious field read "Yes -- Test Trojan".
    ProcessPageTest() : m_reference({std::string("process | ") + kVictim + " | 1 | Test Trojan"}) {}

    void SetUp() override
    {
        m_victimPath = m_work.Path() + "\\" + kVictim;
        ASSERT_TRUE(CopyFileA(HelperPath("sys_sockets.exe").c_str(), m_victimPath.c_str(), FALSE));
        // Started with no arguments and before any run, so the scan lists it.
        ASSERT_TRUE(m_victim.Start(m_victimPath, ""));
    }

    // Starts the program, runs the given categories and opens Details.
    void RunAndOpen(const std::vector<int>& categories)
    {
        sheettest::RunAndOpenOrSkip(m_program, m_sheet, categories);
    }

    // Every list line's process id, as the page shows it when the line is selected.
    std::vector<std::string> ListedProcessIds()
    {
        return m_sheet.FieldOfEachLine(sheettest::PROCESS_LIST, sheettest::PROCESS_ID);
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedReference m_reference;
    std::string m_victimPath;
    ChildProcess m_victim;
    Program m_program;
    Sheet m_sheet{m_program};
};

TEST_F(ProcessPageTest, TabsFollowTheTickedCategoriesWithTheCountsOfTheRun)
{
    // Ticks categories 0 to 3.
    RunAndOpen({0, 1, 2, 3});
    if (HasFatalFailure() || IsSkipped())
        return;
    // The process count is stored for the first page; the service page's count is never set.
    const int processes = CountLinesStartingWith(testutil::ReadFileBytes("process.tmp"), "1=") +
                          CountLinesStartingWith(testutil::ReadFileBytes("service.tmp"), "2=");
    const int sockets = CountLinesStartingWith(testutil::ReadFileBytes("socket.tmp"), "1=");
    ASSERT_GE(processes, 1);
    // A count of zero gives the bare title; 4 gives "Process (4)".
    auto caption = [](const char* title, int count) {
        return count > 0 ? std::string(title) + " (" + std::to_string(count) + ")" : std::string(title);
    };
    // Five tabs for the four ticked categories, in this order.
    EXPECT_EQ((std::vector<std::string>{caption("Process", processes), "Service", caption("Opening Port", sockets),
                                        "Shared Resource", "LSP"}),
              m_sheet.TabTexts());
    EXPECT_TRUE(m_sheet.Close());
    EXPECT_EQ(0, m_program.Close());
}

TEST_F(ProcessPageTest, OnlyTheOpeningSocketPortCategoryGivesOneTab)
{
    RunAndOpen({sheettest::SOCKET_CATEGORY});
    if (HasFatalFailure() || IsSkipped())
        return;
    // The socket file's "1=" lines are what the tab counts.
    const int sockets = CountLinesStartingWith(testutil::ReadFileBytes("socket.tmp"), "1=");
    EXPECT_EQ(std::vector<std::string>{sockets > 0 ? "Opening Port (" + std::to_string(sockets) + ")" : "Opening Port"},
              m_sheet.TabTexts());
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(ProcessPageTest, ListsEveryProcessSortedAndShowsTheSelectedOne)
{
    RunAndOpen({sheettest::PROCESS_CATEGORY});
    if (HasFatalFailure() || IsSkipped())
        return;
    // Field 2 of each process line is the text the list shows for it.
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(testutil::ReadFileBytes("process.tmp")))
        names.push_back(SplitFields(line)[2]);
    std::vector<std::string> lines = m_sheet.Lines(sheettest::PROCESS_LIST);
    std::vector<std::string> sortedNames = names;
    std::sort(sortedNames.begin(), sortedNames.end());
    std::vector<std::string> sortedLines = lines;
    std::sort(sortedLines.begin(), sortedLines.end());
    // Sorting both sides checks the list holds exactly the file's names, duplicates included,
    // whatever their order.
    EXPECT_EQ(sortedNames, sortedLines);
    // The list's own order must then be ascending with case ignored; lstrcmpiA gives 0 or less for
    // equal or earlier pairs.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lstrcmpiA(lines[i - 1].c_str(), lines[i].c_str()), 0) << lines[i - 1] << " before " << lines[i];

    // Found by its full path, as the list shows it.
    int victim = m_sheet.FindLine(sheettest::PROCESS_LIST, m_victimPath);
    ASSERT_GE(victim, 0);
    m_sheet.SelectLine(sheettest::PROCESS_LIST, victim);
    EXPECT_EQ(std::to_string(m_victim.Pid()), m_sheet.Field(sheettest::PROCESS_ID));
    EXPECT_EQ(m_victimPath, m_sheet.Field(sheettest::PROCESS_NAME));
    EXPECT_EQ("Yes -- Test Trojan", m_sheet.Field(sheettest::PROCESS_MALICIOUS));
    int own = m_sheet.FindLine(sheettest::PROCESS_LIST, HelperPath("Sentrova.exe"));
    ASSERT_GE(own, 0);
    m_sheet.SelectLine(sheettest::PROCESS_LIST, own);
    // The program lists itself under its own id and is not flagged.
    EXPECT_EQ(std::to_string(m_program.Id()), m_sheet.Field(sheettest::PROCESS_ID));
    EXPECT_EQ("No", m_sheet.Field(sheettest::PROCESS_MALICIOUS));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(ProcessPageTest, TerminateEndsTheProcessAndRewritesTheFileInListOrder)
{
    RunAndOpen({sheettest::PROCESS_CATEGORY});
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::string before = testutil::ReadFileBytes("process.tmp");
    int victim = m_sheet.FindLine(sheettest::PROCESS_LIST, m_victimPath);
    ASSERT_GE(victim, 0);
    m_sheet.SelectLine(sheettest::PROCESS_LIST, victim);
    // Terminate asks no question, unlike Close Port, so a single box is awaited.
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::TERMINATE, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Success", boxes[0].caption);
    EXPECT_EQ("Process terminated", boxes[0].text);
    // Waits up to 10 seconds for the victim to end.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(OpenProcess(SYNCHRONIZE, FALSE, m_victim.Pid()), 10000));

    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PROCESS_LIST, m_victimPath));
    // No line stays selected once the selected one is removed.
    EXPECT_EQ(LB_ERR, m_sheet.SelectedLine(sheettest::PROCESS_LIST));
    // The edits keep the ended process until another line is selected.
    EXPECT_EQ(m_victimPath, m_sheet.Field(sheettest::PROCESS_NAME));
    std::vector<std::string> ids = ListedProcessIds();
    // One line fewer than the file had before.
    EXPECT_EQ(SplitLines(before).size() - 1, ids.size());
    // The rewritten file must equal the old lines taken in the order of the ids now listed, keyed
    // by ProcessIdOf.
    EXPECT_EQ(sheettest::LinesInOrder(before, ids, ProcessIdOf), testutil::ReadFileBytes("process.tmp"));
    EXPECT_TRUE(m_sheet.Close());
}

// Ending the service manager would bring Windows down, ending the program loses the sheet; a
// program elsewhere that only carries a system process's name is ended like any other.
TEST_F(ProcessPageTest, TerminateRefusesVitalProcessesAndTheProgramButNotTheirNamesakes)
{
    // A copy of the helper named like a system process but placed in the work folder, started
    // before the run so it is listed.
    std::string namesake = m_work.Path() + "\\csrss.exe";
    ASSERT_TRUE(CopyFileA(HelperPath("sys_sockets.exe").c_str(), namesake.c_str(), FALSE));
    ChildProcess namesakeProcess;
    ASSERT_TRUE(namesakeProcess.Start(namesake, ""));
    RunAndOpen({sheettest::PROCESS_CATEGORY});
    if (HasFatalFailure() || IsSkipped())
        return;
    // The system directory gives the full path of the real services.exe line.
    char system[MAX_PATH] = {0};
    GetSystemDirectoryA(system, sizeof(system));
    const std::string before = testutil::ReadFileBytes("process.tmp");

    const struct
    {
        std::string line;
        const char* message;
    } refusals[] = {
        {std::string(system) + "\\services.exe", "Windows can't run without this process, it will not be terminated"},
        {HelperPath("Sentrova.exe"), "This is Sentrova itself, it can't be terminated here"},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.line);
        int line = m_sheet.FindLine(sheettest::PROCESS_LIST, refusal.line);
        ASSERT_GE(line, 0);
        m_sheet.SelectLine(sheettest::PROCESS_LIST, line);
        // Read before the press, to check afterwards that this process still runs.
        std::string processId = m_sheet.Field(sheettest::PROCESS_ID);
        std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::TERMINATE, 1);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Prompt", boxes[0].caption);
        EXPECT_EQ(refusal.message, boxes[0].text);
        // The line keeps its index and the file is untouched.
        EXPECT_EQ(line, m_sheet.FindLine(sheettest::PROCESS_LIST, refusal.line));
        EXPECT_EQ(before, testutil::ReadFileBytes("process.tmp"));
        std::vector<DWORD> running = systest::ListProcessIds();
        EXPECT_NE(running.end(), std::find(running.begin(), running.end(), strtoul(processId.c_str(), NULL, 10)));
    }

    // The namesake is ended like the victim, with the usual single box.
    int line = m_sheet.FindLine(sheettest::PROCESS_LIST, namesake);
    ASSERT_GE(line, 0);
    m_sheet.SelectLine(sheettest::PROCESS_LIST, line);
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::TERMINATE, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Process terminated", boxes[0].text);
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PROCESS_LIST, namesake));
    EXPECT_TRUE(m_sheet.Close());
}

// A process that has ended since the run, and one that nobody may open: the system's refusal
// is named and nothing changes.
TEST_F(ProcessPageTest, TerminateOfAnEndedOrClosedProcessSaysWhyAndChangesNothing)
{
    ChildProcess closed;
    ASSERT_TRUE(closed.Start(HelperPath("sys_sockets.exe"), "", true));
    RunAndOpen({sheettest::PROCESS_CATEGORY});
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::string before = testutil::ReadFileBytes("process.tmp");
    // Kept before the victim ends; its line must still be listed below.
    DWORD endedId = m_victim.Pid();
    m_victim.Terminate();
    // Wine lets an ended process be opened for a moment; what the system then says about it
    // decides the text.
    HANDLE gone = NULL;
    DWORD goneError = 0;
    // Polls for up to 10 seconds until opening the ended id fails, keeping that failure's code.
    for (DWORD began = GetTickCount(); GetTickCount() - began < 10000; Sleep(50))
    {
        gone = OpenProcess(kProcessAllAccess, FALSE, endedId);
        goneError = GetLastError();
        if (!gone)
            break;
        CloseHandle(gone);
    }
    // A handle left from the last pass is non-null, so a timeout fails here.
    ASSERT_TRUE(gone == NULL);

    const struct
    {
        DWORD processId;
        std::string text;
    } cases[] = {
        {endedId, goneError == ERROR_INVALID_HANDLE ? "Can't find this process" : "Can't open this process"},
        {closed.Pid(), "Can't open this process"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.processId);
        std::vector<std::string> ids = ListedProcessIds();
        // The line index is found through the id each line shows when selected, since the list
        // text does not carry the id.
        auto at = std::find(ids.begin(), ids.end(), std::to_string(c.processId));
        ASSERT_TRUE(at != ids.end());
        int line = static_cast<int>(at - ids.begin());
        m_sheet.SelectLine(sheettest::PROCESS_LIST, line);
        std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::TERMINATE, 1);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Prompt", boxes[0].caption);
        EXPECT_EQ(c.text, boxes[0].text);
        // Neither refusal removes a line or rewrites the file.
        EXPECT_EQ(ids.size(), m_sheet.Lines(sheettest::PROCESS_LIST).size());
        EXPECT_EQ(before, testutil::ReadFileBytes("process.tmp"));
    }
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(ProcessPageTest, DetailsWithNoCategoryTickedSaysSoAndOpensNothing)
{
    // The run is made with the process category ticked; unticking it afterwards leaves none ticked
    // for Details.
    sheettest::RunOrSkip(m_program, {sheettest::PROCESS_CATEGORY});
    if (HasFatalFailure() || IsSkipped())
        return;
    m_program.ToggleCategory(sheettest::PROCESS_CATEGORY);
    m_program.PressDetails();
    DWORD began = GetTickCount();
    // Waits up to 20 seconds for the program's box to be answered.
    while (m_program.Answerer().Boxes().empty() && GetTickCount() - began < 20000)
        Sleep(20);
    std::vector<testutil::AnsweredBox> boxes = m_program.Answerer().Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ("No category is ticked: tick the categories whose details you want to see, then press Details again",
              boxes[0].text);
    // "#32770" is the class of a standard dialog; no dialog titled Details may exist.
    EXPECT_FALSE(FindWindowA("#32770", "Details"));
    EXPECT_EQ(0, m_program.Close());
}
}
