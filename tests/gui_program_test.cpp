// The main window of a separate process, found by its window and driven by messages as a user's
// clicks would: start-up that must not hang on the splash, runs, and closing during a run.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/scan_driver.h"
#include "tests/testutil.h"

namespace
{
const DWORD kStartTimeoutMs = 30000;
const int kNameServer = 13;

std::string HelperPath(const char* name)
{
    return "\"" + testutil::BinDir() + "\\" + name + "\"";
}

std::string Text(HWND window)
{
    char text[1024] = {0};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

using testutil::ChildAt;
using testutil::Click;

// The main window of a running program and the controls a run uses.
struct ProgramWindow
{
    HWND frame = NULL, nav = NULL, panel = NULL, list = NULL, start = NULL, details = NULL, status = NULL,
         count = NULL, more = NULL;

    bool Find(DWORD processId, HANDLE process)
    {
        frame = testutil::WaitForMainFrame(processId, process, kStartTimeoutMs);
        if (!frame)
            return false;
        nav = GetDlgItem(frame, 0xE900);
        panel = GetDlgItem(nav, 3843);
        list = GetDlgItem(nav, 7936);
        more = GetDlgItem(nav, 6);
        start = GetDlgItem(panel, 24577);
        details = GetDlgItem(panel, 24578);
        status = ChildAt(panel, 25, 195);
        count = ChildAt(panel, 25, 215);
        return panel && list && start && details && status && count && more;
    }

    HWND Item(int index) const { return ChildAt(list, 20, 5 + 18 * index + 9); }

    void TickOnly(int index) const
    {
        for (int i = 0; i < CATEGORY_COUNT; ++i)
            if (i != index)
                Click(Item(i));
    }

    bool WaitForStatus(const std::string& expected, DWORD timeoutMs) const
    {
        DWORD began = GetTickCount();
        while (Text(status) != expected)
        {
            if (GetTickCount() - began > timeoutMs)
                return false;
            Sleep(20);
        }
        return true;
    }

    // The end of a run: its last status, then the controls given back. The status comes before
    // the buttons are enabled again, and the "More ... " button is the worker's last change.
    bool WaitForRunEnd(const std::string& lastStatus, DWORD timeoutMs) const
    {
        if (!WaitForStatus(lastStatus, timeoutMs))
            return false;
        DWORD began = GetTickCount();
        while (!IsWindowEnabled(more))
        {
            if (GetTickCount() - began > timeoutMs)
                return false;
            Sleep(20);
        }
        return true;
    }
};

// A program started in the current directory, ended (if still running) when the object goes.
class RunningProgram
{
public:
    explicit RunningProgram(const std::string& commandLine) : m_id(0)
    {
        m_process = testutil::StartProcess(commandLine, NULL, &m_id);
    }
    ~RunningProgram()
    {
        if (m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process, 99);
        if (m_process)
            CloseHandle(m_process);
    }
    HANDLE Handle() const { return m_process; }
    DWORD Id() const { return m_id; }
    // The exit code, or -1 when it has not ended in time.
    int WaitForExit(DWORD timeoutMs = kStartTimeoutMs) const
    {
        DWORD code = static_cast<DWORD>(-1);
        if (WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
            return -1;
        GetExitCodeProcess(m_process, &code);
        return static_cast<int>(code);
    }

private:
    HANDLE m_process;
    DWORD m_id;
};
}

TEST(GuiProgram, StartUpDoesNotWaitForASplashThatWasNotMade)
{
    testutil::ScopedWorkDir dir;
    // Without pictures there is no splash; the window is still made, shown and closed.
    EXPECT_EQ(0, testutil::RunProcess(HelperPath("gui_app.exe") + " --no-art --close", kStartTimeoutMs));
}

TEST(GuiProgram, QuitArrivingDuringTheSplashEndsTheWaitAndTheProgram)
{
    testutil::ScopedWorkDir dir;
    // The quit message comes before any timer: waiting for the bar to fill would never end.
    EXPECT_EQ(0, testutil::RunProcess(HelperPath("gui_app.exe") + " --quit-first", kStartTimeoutMs));
}

TEST(GuiProgram, RunThroughTheWindowThenClose)
{
    testutil::ScopedWorkDir dir;
    RunningProgram program(HelperPath("gui_app.exe"));
    ASSERT_TRUE(program.Handle() != NULL);
    ProgramWindow window;
    ASSERT_TRUE(window.Find(program.Id(), program.Handle()));
    EXPECT_EQ("0 Objects Found ", Text(window.count));
    EXPECT_FALSE(IsWindowEnabled(window.details));

    window.TickOnly(kNameServer);
    Click(window.start);
    ASSERT_TRUE(window.WaitForRunEnd("Scan Finished", 30000));
    EXPECT_EQ("0 Objects Found.", Text(window.count));
    EXPECT_EQ("Start", Text(window.start));
    EXPECT_TRUE(IsWindowEnabled(window.details));
    EXPECT_TRUE(testutil::FileExists("overall.log"));

    PostMessageA(window.frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, program.WaitForExit());
}

TEST(GuiProgram, ClosingDuringARunEndsTheProgramCleanly)
{
    testutil::ScopedWorkDir dir;
    RunningProgram program(HelperPath("gui_app.exe"));
    ASSERT_TRUE(program.Handle() != NULL);
    ProgramWindow window;
    ASSERT_TRUE(window.Find(program.Id(), program.Handle()));
    // Every category ticked: the run is still going when the close arrives.
    PostMessageA(window.start, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageA(window.start, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    PostMessageA(window.frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, program.WaitForExit());
    // The log was closed by the worker before the process ended: it can be replaced.
    EXPECT_TRUE(testutil::FileExists("overall.log"));
    EXPECT_TRUE(DeleteFileA("overall.log"));
}

TEST(GuiProgram, FullRunOfTheRealProgramWritesEveryResultFile)
{
    testutil::ScopedWorkDir dir;
    RunningProgram program(HelperPath("Sentrova.exe"));
    ASSERT_TRUE(program.Handle() != NULL);
    testutil::MessageBoxAnswerer answerer(program.Id());
    ProgramWindow window;
    bool found = window.Find(program.Id(), program.Handle());
    if (!found)
    {
        std::vector<testutil::AnsweredBox> boxes = answerer.Boxes();
        if (!boxes.empty() && boxes[0].text.compare(0, 27, "Can't Initialize COM Object") == 0)
            GTEST_SKIP() << "the COM components are not part of this build";
    }
    ASSERT_TRUE(found);

    Click(window.start);
    ASSERT_TRUE(window.WaitForRunEnd("Scan Finished", 120000)) << Text(window.status);
    for (int step = 0; step < CATEGORY_COUNT; ++step)
    {
        const ScanStep& scan = g_scanSteps[step];
        if (!scan.scan || scan.foundIndex < 0)
            continue;
        EXPECT_TRUE(testutil::FileExists(g_resultFileNames[scan.foundIndex])) << g_resultFileNames[scan.foundIndex];
        if (step == 0)
        {
            EXPECT_TRUE(testutil::FileExists(g_resultFileNames[1])) << g_resultFileNames[1];
        }
    }
    EXPECT_TRUE(IsWindowEnabled(window.details));
    PostMessageA(window.frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, program.WaitForExit());
}
