/*
 * Drives CScanDriver through whole runs with test scanners swapped into a copy of g_scanSteps,
 * then checks what reaches the panel, g_nFound, g_bStopScan and overall.log. RecordingPanel
 * records every panel call as a string and sends it to a window of the test thread with
 * SendMessageA, so the worker blocks until the test thread pumps messages. Each test therefore
 * waits through WaitForRunEnd, WaitForBlockedStep or the driver's own waits. The scanners report
 * through g_stepsRun and return their index + 1, so totals show which steps ran, and two
 * manual-reset events let a test hold a step mid-run to press Stop or close.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/overall_log.h"
#include "app/scan_driver.h"
#include "app/scan_panel.h"
#include "base/textout.h"
#include "tests/testutil.h"

namespace
{
// A panel over one plain window of the test thread: like the real panel, every change goes to
// the window as a synchronous message, so the test thread must serve the worker while it waits.
class RecordingPanel : public IScanPanel
{
public:
    // The default mask 0xFFFF ticks all sixteen categories. The STATIC window belongs to the test
    // thread, which is why each recorded call waits on that thread.
    RecordingPanel() : m_window(CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL)), m_ticked(0xFFFF)
    {
        InitializeCriticalSection(&m_lock);
    }
    ~RecordingPanel()
    {
        DestroyWindow(m_window);
        DeleteCriticalSection(&m_lock);
    }

    void SetStatusText(const char* text) override { Record(std::string("status:") + text); }
    void SetCountText(const char* text) override { Record(std::string("count:") + text); }
    void SetProgressPos(int pos) override { Record("progress:" + std::to_string(pos)); }
    void SetStartButtonText(const char* text) override { Record(std::string("button:") + text); }
    void EnableDetails(BOOL enable) override { Record(enable ? "details:on" : "details:off"); }
    void EnableCategoryControls(BOOL enable) override { Record(enable ? "categories:on" : "categories:off"); }
    // Appends " while running" when m_bRunning is already set, so the expected start sequence
    // proves the flag is raised before the More button is disabled.
    void EnableMoreButton(BOOL enable) override
    {
        Record(std::string(enable ? "more:on" : "more:off") + (m_bRunning ? " while running" : ""));
    }
    // Reads bit index of the mask, so Tick(1u << 10) ticks only the eleventh step.
    BOOL IsCategoryTicked(int index) override { return (m_ticked >> index) & 1; }

    void Tick(unsigned mask) { m_ticked = mask; }
    // Returns a copy taken under the lock, since the worker may append while the test reads.
    std::vector<std::string> Calls()
    {
        EnterCriticalSection(&m_lock);
        std::vector<std::string> copy = m_calls;
        LeaveCriticalSection(&m_lock);
        return copy;
    }
    // Keeps the recorded order, filtered by prefix, e.g. every "status:" call.
    std::vector<std::string> CallsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> matching;
        for (const std::string& call : Calls())
            if (call.compare(0, prefix.size(), prefix) == 0)
                matching.push_back(call);
        return matching;
    }
    // After this, any further Record sets m_calledWhenForbidden. Both flags are volatile because
    // the worker sets them and the test thread reads them.
    void ForbidCalls() { m_forbidden = true; }
    bool CalledWhenForbidden() const { return m_calledWhenForbidden; }

    // Serves the worker's messages until the run has ended.
    bool WaitForRunEnd(DWORD timeoutMs = 30000)
    {
        DWORD start = GetTickCount();
        // Loops on the inherited m_bRunning flag, pumping the queue so each message the worker
        // sends can return.
        while (m_bRunning)
        {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            // Unsigned subtraction stays correct across a GetTickCount wrap. The method returns
            // false once timeoutMs passes without the run ending.
            if (GetTickCount() - start > timeoutMs)
                return false;
            // Sleeps up to 10 ms or until a message arrives, so a sent message is served promptly.
            MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

private:
    void Record(const std::string& call)
    {
        if (m_forbidden)
            m_calledWhenForbidden = true;
        // The entry is stored under the lock before the send, so Calls already sees it while the
        // worker waits on the window.
        EnterCriticalSection(&m_lock);
        m_calls.push_back(call);
        LeaveCriticalSection(&m_lock);
        // From the worker thread this blocks until the test thread dispatches messages.
        SendMessageA(m_window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(call.c_str()));
    }

    HWND m_window;
    unsigned m_ticked;
    CRITICAL_SECTION m_lock;
    std::vector<std::string> m_calls;
    volatile bool m_forbidden = false;
    volatile bool m_calledWhenForbidden = false;
};

// Test scanners: each records that it ran, appends a line to the log and returns a count of
// its own (step k returns k + 1). The count for step k is chosen so totals show which ran.
volatile LONG g_stepsRun[CATEGORY_COUNT];
HANDLE g_blockStep = NULL;     // when set, the blocking scanner waits for it
HANDLE g_stepEntered = NULL;   // signalled when the blocking scanner has started

// Step is the zero-based index; the written line and the return value use Step + 1, e.g.
// CountingScanner<2> writes "step 3" and returns 3.
template <int Step>
int CountingScanner(HANDLE log)
{
    InterlockedIncrement(&g_stepsRun[Step]);
    char line[64];
    WriteFormatted(log, line, sizeof(line), "step %d\r\n", Step + 1);
    return Step + 1;
}

template <int Step>
int BlockingScanner(HANDLE log)
{
    // Signals entry first so the test knows the step is in progress, then waits at most 30 s for
    // release before counting like a normal step.
    SetEvent(g_stepEntered);
    WaitForSingleObject(g_blockStep, 30000);
    return CountingScanner<Step>(log);
}

// Used as step 2: it counts itself and writes part of a section, then writes through a null
// pointer so the step faults and its return is never reached.
int FaultingScanner(HANDLE log)
{
    InterlockedIncrement(&g_stepsRun[1]);
    WriteText(log, "partial socket section\r\n");
    volatile int* nowhere = NULL;
    *nowhere = 1;
    return 99;
}

// Copies every entry of g_scanSteps, keeping its other fields such as statusText, and replaces
// only the scan function. Entry 13 gets NULL, so step 14 runs no scanner, writes nothing and adds
// nothing to the total.
struct StepTable
{
    ScanStep steps[CATEGORY_COUNT];
    StepTable()
    {
        static const ScanFunction counting[CATEGORY_COUNT] = {
            CountingScanner<0>, CountingScanner<1>, CountingScanner<2>, CountingScanner<3>,
            CountingScanner<4>, CountingScanner<5>, CountingScanner<6>, CountingScanner<7>,
            CountingScanner<8>, CountingScanner<9>, CountingScanner<10>, CountingScanner<11>,
            CountingScanner<12>, NULL, CountingScanner<14>, CountingScanner<15>};
        for (int i = 0; i < CATEGORY_COUNT; ++i)
        {
            steps[i] = g_scanSteps[i];
            steps[i].scan = counting[i];
        }
    }
};

class ScanDriverTest : public ::testing::Test
{
protected:
    // Counters are globals, so each test zeroes them. Both events are manual-reset and start
    // unsignalled, so a release or an entry stays visible to every later wait.
    void SetUp() override
    {
        for (int i = 0; i < CATEGORY_COUNT; ++i)
            g_stepsRun[i] = 0;
        g_blockStep = CreateEventA(NULL, TRUE, FALSE, NULL);
        g_stepEntered = CreateEventA(NULL, TRUE, FALSE, NULL);
    }
    void TearDown() override
    {
        CloseHandle(g_blockStep);
        CloseHandle(g_stepEntered);
    }

    // Pumps for up to about 15 s (3000 rounds of 5 ms), because the worker's panel calls for the
    // steps before the blocking one each need the test thread.
    void WaitForBlockedStep(RecordingPanel& panel)
    {
        // Serve the worker until the blocking scanner has been entered.
        for (int i = 0; i < 3000 && WaitForSingleObject(g_stepEntered, 0) != WAIT_OBJECT_0; ++i)
        {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(5);
        }
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_stepEntered, 0));
        (void)panel;
    }

    testutil::ScopedWorkDir m_dir;
    StepTable m_table;
};

// Two points per step: progress:2, progress:4, up to progress:32 for sixteen steps.
std::vector<std::string> ExpectedProgress()
{
    std::vector<std::string> progress;
    for (int k = 1; k <= CATEGORY_COUNT; ++k)
        progress.push_back("progress:" + std::to_string(2 * k));
    return progress;
}

// A finished run sets the button before the status; an aborted run shows the status first.
const std::vector<std::string> kFinishedTail = {
    "button:Start", "status:Scan Finished", "details:on", "categories:on", "more:on"};
const std::vector<std::string> kAbortedTail = {
    "status:Scan aborted", "button:Start", "details:on", "categories:on", "more:on"};

// Gives the last n calls, or all of them when fewer were recorded.
std::vector<std::string> Tail(const std::vector<std::string>& calls, size_t n)
{
    return std::vector<std::string>(calls.end() - (calls.size() < n ? calls.size() : n), calls.end());
}
}

TEST_F(ScanDriverTest, FullRunWalksSixteenStepsInOrder)
{
    RecordingPanel panel;
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    ASSERT_TRUE(panel.WaitForRunEnd());

    std::vector<std::string> calls = panel.Calls();
    ASSERT_GE(calls.size(), 5u);
    // The first four calls come with the run flag already set and before any step's status.
    EXPECT_EQ((std::vector<std::string>{"button:Stop", "details:off", "categories:off", "more:off while running"}),
              std::vector<std::string>(calls.begin(), calls.begin() + 4));
    EXPECT_EQ(kFinishedTail, Tail(calls, kFinishedTail.size()));

    std::vector<std::string> statuses = panel.CallsStartingWith("status:");
    std::vector<std::string> expectedStatuses;
    for (int k = 0; k < CATEGORY_COUNT; ++k)
        expectedStatuses.push_back(std::string("status:") + g_scanSteps[k].statusText);
    expectedStatuses.push_back("status:Scan Finished");
    EXPECT_EQ(expectedStatuses, statuses);
    EXPECT_EQ(ExpectedProgress(), panel.CallsStartingWith("progress:"));

    // The count label shows the running total over all categories.
    std::vector<std::string> counts = panel.CallsStartingWith("count:");
    // Sixteen labels, one per step including step 14. The running totals go 1, 1+2=3, up to
    // 1+…+13=91, stay 91 after step 14, then reach 91+15+16=122.
    ASSERT_EQ(16u, counts.size());
    EXPECT_EQ("count:1 Objects Found.", counts[0]);
    EXPECT_EQ("count:3 Objects Found.", counts[1]);
    EXPECT_EQ("count:91 Objects Found.", counts[13]);   // step 14 adds nothing
    EXPECT_EQ("count:122 Objects Found.", counts[15]);

    // Step 1's 1 lands in slot 0, steps 2 to 13 in the slot of their own number, and steps 15 and
    // 16 in slots 14 and 15; slot 1 stays zero.
    int expectedFound[CATEGORY_COUNT] = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16};
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        EXPECT_EQ(expectedFound[i], g_nFound[i]) << "g_nFound[" << i << "]";
    EXPECT_EQ(INVALID_HANDLE_VALUE, panel.m_hLog);

    // The log is closed and holds the header followed by every section in order.
    std::string log = testutil::ReadFileBytes("overall.log");
    size_t first = log.find("step 1\r\n");
    ASSERT_NE(std::string::npos, first);
    // The 63 bytes before the first section are a line of asterisks ending in CRLF, which closes
    // the header.
    EXPECT_EQ(std::string("*************************************************************\r\n"),
              log.substr(first - 63, 63));
    // Step 14 writes no section, so section 13 is followed directly by 15.
    EXPECT_NE(std::string::npos, log.find("step 13\r\nstep 15\r\nstep 16\r\n"));
}

// With nothing ticked, the run deletes each category's result file and LSP.TMP, calls no scanner
// and sets no count label, yet still reports every progress point and finishes normally.
TEST_F(ScanDriverTest, NothingTickedDeletesResultFilesAndFinishes)
{
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        testutil::WriteFileBytes(g_resultFileNames[i], "old\r\n");
    testutil::WriteFileBytes("LSP.TMP", "old\r\n");
    RecordingPanel panel;
    panel.Tick(0);
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    ASSERT_TRUE(panel.WaitForRunEnd());

    for (int i = 0; i < CATEGORY_COUNT; ++i)
        EXPECT_FALSE(testutil::FileExists(g_resultFileNames[i])) << g_resultFileNames[i];
    EXPECT_FALSE(testutil::FileExists("LSP.TMP"));
    EXPECT_TRUE(panel.CallsStartingWith("count:").empty());
    EXPECT_EQ(ExpectedProgress(), panel.CallsStartingWith("progress:"));
    EXPECT_EQ(kFinishedTail, Tail(panel.Calls(), kFinishedTail.size()));
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        EXPECT_EQ(0, g_stepsRun[i]);
}

TEST_F(ScanDriverTest, OnlyTheTickedStepRuns)
{
    RecordingPanel panel;
    panel.Tick(1u << 10);   // "Toolbar Button && Context"
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    ASSERT_TRUE(panel.WaitForRunEnd());

    for (int i = 0; i < CATEGORY_COUNT; ++i)
        EXPECT_EQ(i == 10 ? 1 : 0, g_stepsRun[i]) << "step " << i + 1;
    EXPECT_EQ((std::vector<std::string>{"status:Scanning IE Toolbar Button && Context Menu", "status:Scan Finished"}),
              panel.CallsStartingWith("status:"));
    EXPECT_EQ((std::vector<std::string>{"count:11 Objects Found."}), panel.CallsStartingWith("count:"));
    // Step 11 returns 11 and, as in the full run, lands in slot 11.
    EXPECT_EQ(11, g_nFound[11]);
}

TEST_F(ScanDriverTest, StopTakesEffectAfterTheCurrentStep)
{
    m_table.steps[2].scan = BlockingScanner<2>;
    RecordingPanel panel;
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    WaitForBlockedStep(panel);

    driver.OnStartStop();   // Stop, while step 3 runs
    driver.OnStartStop();   // a second press only asks again
    EXPECT_EQ(1, g_bStopScan);
    SetEvent(g_blockStep);
    ASSERT_TRUE(panel.WaitForRunEnd());

    // Step 3 completed and was counted and shown; nothing after it ran.
    EXPECT_EQ(1, g_stepsRun[2]);
    // Step 3's count reaches slot 3 although Stop was pressed while it ran; the total is 1+2+3=6
    // and progress stops at 6.
    EXPECT_EQ(3, g_nFound[3]);
    for (int i = 3; i < CATEGORY_COUNT; ++i)
        EXPECT_EQ(0, g_stepsRun[i]);
    std::vector<std::string> counts = panel.CallsStartingWith("count:");
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ("count:6 Objects Found.", counts.back());
    EXPECT_EQ((std::vector<std::string>{"progress:2", "progress:4", "progress:6"}), panel.CallsStartingWith("progress:"));
    EXPECT_EQ(kAbortedTail, Tail(panel.Calls(), kAbortedTail.size()));
}

TEST_F(ScanDriverTest, StopDuringTheLastStepStillAborts)
{
    m_table.steps[15].scan = BlockingScanner<15>;
    RecordingPanel panel;
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    WaitForBlockedStep(panel);
    driver.OnStartStop();
    SetEvent(g_blockStep);
    ASSERT_TRUE(panel.WaitForRunEnd());

    // Steps 1 to 16 all ran, step 14 having no scanner, yet a Stop pressed during step 16 still
    // ends with the aborted tail rather than the finished one.
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        EXPECT_EQ(i == 13 ? 0 : 1, g_stepsRun[i]);
    EXPECT_EQ(kAbortedTail, Tail(panel.Calls(), kAbortedTail.size()));
}

TEST_F(ScanDriverTest, SecondRunStartsWithZeroCounts)
{
    RecordingPanel panel;
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    ASSERT_TRUE(panel.WaitForRunEnd());
    // The first run leaves counts behind, so the second run must clear them itself.
    ASSERT_EQ(16, g_nFound[15]);

    panel.Tick(1u);   // only step 1 this time
    driver.OnStartStop();
    ASSERT_TRUE(panel.WaitForRunEnd());
    EXPECT_EQ(1, g_nFound[0]);
    for (int i = 1; i < CATEGORY_COUNT; ++i)
        EXPECT_EQ(0, g_nFound[i]) << "g_nFound[" << i << "]";
}

TEST_F(ScanDriverTest, FaultInTheSocketStepIsReportedAndTheRunGoesOn)
{
    m_table.steps[1].scan = FaultingScanner;
    testutil::MessageBoxAnswerer answerer;
    RecordingPanel panel;
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    ASSERT_TRUE(panel.WaitForRunEnd());

    std::vector<testutil::AnsweredBox> boxes = answerer.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Scanning Socket Port Exception", boxes[0].text);
    EXPECT_EQ("Error", boxes[0].caption);   // the system's default caption

    // The faulting step's slot stays 0 because its scanner never returned a count.
    EXPECT_EQ(0, g_nFound[2]);
    EXPECT_EQ(1, g_stepsRun[2]);   // step 3 ran after the fault
    std::vector<std::string> counts = panel.CallsStartingWith("count:");
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ("count:1 Objects Found.", counts[1]);   // the faulting step adds nothing
    EXPECT_EQ(kFinishedTail, Tail(panel.Calls(), kFinishedTail.size()));
    // What the step wrote before the fault stays in the log.
    std::string log = testutil::ReadFileBytes("overall.log");
    EXPECT_NE(std::string::npos, log.find("step 1\r\npartial socket section\r\nstep 3\r\n"));
}

namespace
{
// A panel nobody watches: it takes the fault's text itself instead of the message box.
class FaultKeepingPanel : public RecordingPanel
{
public:
    // Overrides the fault report, so the text is kept in m_faults instead of going to a message
    // box; the test checks that no box appeared.
    void ReportStepFault(const char* text) override { m_faults.push_back(text); }
    std::vector<std::string> m_faults;
};
}

TEST_F(ScanDriverTest, FaultGoesToAPanelThatKeepsItAndNoBoxWaits)
{
    m_table.steps[1].scan = FaultingScanner;
    testutil::MessageBoxAnswerer answerer;
    FaultKeepingPanel panel;
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    driver.WaitForRunEnd();   // serves the panel's messages until the worker has ended

    EXPECT_TRUE(answerer.Boxes().empty());
    ASSERT_EQ(1u, panel.m_faults.size());
    EXPECT_EQ("Scanning Socket Port Exception", panel.m_faults[0]);
    EXPECT_EQ(0, g_nFound[2]);
    EXPECT_EQ(1, g_stepsRun[2]);   // the run went on after the fault
    // After the driver's wait, the run flag must already be clear.
    EXPECT_EQ(0, panel.m_bRunning);
    EXPECT_EQ(kFinishedTail, Tail(panel.Calls(), kFinishedTail.size()));
}

TEST_F(ScanDriverTest, ClosingDuringARunStopsAndWaitsForTheWorker)
{
    m_table.steps[4].scan = BlockingScanner<4>;
    RecordingPanel panel;
    {
        CScanDriver driver(&panel, m_table.steps);
        driver.OnStartStop();
        WaitForBlockedStep(panel);
        // The scanner ends a moment later, while the window-closing code is already waiting.
        HANDLE release = g_blockStep;
        HANDLE timer = NULL;
        // A one-shot timer (period 0) sets g_blockStep after 200 ms from a pool thread; the
        // capture-less lambda converts to the callback pointer type.
        CreateTimerQueueTimer(&timer, NULL, [](void* event, BOOLEAN) { SetEvent(static_cast<HANDLE>(event)); },
                              release, 200, 0, 0);
        driver.StopAndWait();
        // INVALID_HANDLE_VALUE makes the delete wait for a running callback, so the callback
        // cannot run after TearDown closes the event.
        DeleteTimerQueueTimer(NULL, timer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(0, panel.m_bRunning);
        // Any panel call from here on, including one made while the driver is destroyed at the
        // closing brace, is flagged.
        panel.ForbidCalls();
    }
    // Nothing touches the panel after the wait; the worker ended after the step in progress.
    Sleep(100);
    EXPECT_FALSE(panel.CalledWhenForbidden());
    // Step 5 completed because the stop waits for the current step; step 6 never started.
    EXPECT_EQ(1, g_stepsRun[4]);
    EXPECT_EQ(0, g_stepsRun[5]);
    EXPECT_EQ(kAbortedTail, Tail(panel.Calls(), kAbortedTail.size()));
}

TEST_F(ScanDriverTest, RunGoesOnWhenTheLogCannotBeCreated)
{
    // Another program holds the log open without sharing.
    HANDLE holder = CreateFileA("overall.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    RecordingPanel panel;
    panel.Tick(1u);
    CScanDriver driver(&panel, m_table.steps);
    driver.OnStartStop();
    ASSERT_TRUE(panel.WaitForRunEnd());
    // The holder is closed only after the run, so the log stays unavailable to the driver for the
    // whole run.
    CloseHandle(holder);
    EXPECT_EQ(1, g_stepsRun[0]);
    EXPECT_EQ(1, g_nFound[0]);
    EXPECT_EQ(kFinishedTail, Tail(panel.Calls(), kFinishedTail.size()));
}
