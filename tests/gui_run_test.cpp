// Runs through the Overall Sentrova panel of a window in the test's process. Only the "Name
// Server" step, which has no scanner, runs here; the program tests run the scanners.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "base/textout.h"
#include "tests/gui_test_util.h"

using guitest::Click;
using guitest::MainWindowTest;
using guitest::PumpUntil;
using guitest::TextRecorder;
using guitest::WindowText;

namespace
{
const int kNameServer = 13;

std::vector<std::string> Strings(std::initializer_list<const char*> texts)
{
    return std::vector<std::string>(texts.begin(), texts.end());
}

// Whether the log can be opened without sharing, i.e. nobody holds it open any more.
bool LogIsClosed()
{
    HANDLE log = CreateFileA("overall.log", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (log == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(log);
    return true;
}

// What the run's controls look like while the worker sets a status text.
struct RunningLook
{
    bool listEnabled, headerEnabled, moreEnabled, detailsEnabled;
    std::string button;
};
}

class OverallRunTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        s_test = this;
        m_hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchStatus, NULL, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(m_hook);
        s_test = NULL;
        MainWindowTest::TearDown();
    }

    // The look of the controls whenever the status label was set.
    static LRESULT CALLBACK WatchStatus(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && s_test && call->message == WM_SETTEXT &&
            call->hwnd == s_test->Overall().StatusLabel().m_hWnd)
        {
            CNavPanel& nav = s_test->Nav();
            RunningLook look = {IsWindowEnabled(nav.CategoryList().m_hWnd) != FALSE,
                                IsWindowEnabled(nav.OverallHeader().m_hWnd) != FALSE,
                                IsWindowEnabled(nav.MoreButton().m_hWnd) != FALSE,
                                IsWindowEnabled(s_test->Overall().DetailsButton().m_hWnd) != FALSE,
                                WindowText(s_test->Overall().StartButton().m_hWnd)};
            s_test->m_looks.push_back(look);
        }
        return CallNextHookEx(NULL, code, wParam, lParam);
    }

    void ExpectIdleAfterRun(const char* status)
    {
        EXPECT_EQ(status, std::string(Overall().StatusLabel().Text()));
        EXPECT_EQ("Start", WindowText(Overall().StartButton().m_hWnd));
        EXPECT_TRUE(IsWindowEnabled(Overall().DetailsButton().m_hWnd));
        EXPECT_TRUE(IsWindowEnabled(Nav().CategoryList().m_hWnd));
        EXPECT_TRUE(IsWindowEnabled(Nav().OverallHeader().m_hWnd));
        EXPECT_TRUE(IsWindowEnabled(Nav().MoreButton().m_hWnd));
        EXPECT_EQ(0, Overall().m_bRunning);
        EXPECT_TRUE(LogIsClosed());
    }

    static OverallRunTest* s_test;
    HHOOK m_hook = NULL;
    std::vector<RunningLook> m_looks;
};

OverallRunTest* OverallRunTest::s_test = NULL;

TEST_F(OverallRunTest, OneTickedCategoryRunsAloneAndCounts)
{
    TickOnly({kNameServer});
    TextRecorder status(Overall().StatusLabel().m_hWnd);
    TextRecorder count(Overall().CountLabel().m_hWnd);
    ASSERT_TRUE(RunToEnd());

    EXPECT_EQ(Strings({"Scanning Name Server", "Scan Finished"}), status.Texts());
    EXPECT_EQ(Strings({"0 Objects Found."}), count.Texts());
    EXPECT_EQ(32, Overall().Progress().GetPos());
    ExpectIdleAfterRun("Scan Finished");
    EXPECT_TRUE(testutil::FileExists("overall.log"));

    // While the step ran, the controls that could change the run were disabled.
    ASSERT_FALSE(m_looks.empty());
    const RunningLook& during = m_looks[0];
    EXPECT_FALSE(during.listEnabled);
    EXPECT_FALSE(during.headerEnabled);
    EXPECT_FALSE(during.moreEnabled);
    EXPECT_FALSE(during.detailsEnabled);
    EXPECT_EQ("Stop", during.button);
}

TEST_F(OverallRunTest, NothingTickedWalksTheBarAndKeepsTheCount)
{
    TickOnly({});
    testutil::WriteFileBytes("process.tmp", "stale");
    testutil::WriteFileBytes("fa.tmp", "stale");
    TextRecorder status(Overall().StatusLabel().m_hWnd);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Strings({"Scan Finished"}), status.Texts());
    EXPECT_EQ("0 Objects Found ", std::string(Overall().CountLabel().Text()));
    EXPECT_EQ(32, Overall().Progress().GetPos());
    EXPECT_FALSE(testutil::FileExists("process.tmp"));
    EXPECT_FALSE(testutil::FileExists("fa.tmp"));
    ExpectIdleAfterRun("Scan Finished");
}

TEST_F(OverallRunTest, DetailsStaysDisabledUntilARunHasEnded)
{
    EXPECT_FALSE(IsWindowEnabled(Overall().DetailsButton().m_hWnd));
    TickOnly({kNameServer});
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(IsWindowEnabled(Overall().DetailsButton().m_hWnd));
    // A second run disables it again while it runs.
    ASSERT_TRUE(RunToEnd());
    ASSERT_GE(m_looks.size(), 2u);
    EXPECT_FALSE(m_looks[m_looks.size() - 2].detailsEnabled);
    EXPECT_TRUE(IsWindowEnabled(Overall().DetailsButton().m_hWnd));
}

TEST_F(OverallRunTest, StopDuringARunEndsItAborted)
{
    TickOnly({kNameServer});
    TextRecorder status(Overall().StatusLabel().m_hWnd);
    HWND start = Overall().StartButton().m_hWnd;
    Click(start, 10, 10);
    // The worker now waits for this thread to show its first progress: Stop lands in step 1.
    ASSERT_EQ(1, Overall().m_bRunning);
    EXPECT_EQ("Stop", WindowText(start));
    Click(start, 10, 10);
    ASSERT_TRUE(PumpUntil([this] { return RunHasEnded(); }));
    EXPECT_EQ(Strings({"Scan aborted"}), status.Texts());
    EXPECT_EQ(2, Overall().Progress().GetPos());
    ExpectIdleAfterRun("Scan aborted");
}

TEST_F(OverallRunTest, ClosingDuringARunWaitsForTheWorker)
{
    TickOnly({kNameServer});
    Click(Overall().StartButton().m_hWnd, 10, 10);
    ASSERT_EQ(1, Overall().m_bRunning);
    SendMessageA(m_frameWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(m_frameWindow));
    EXPECT_EQ(1, g_bStopScan);
    EXPECT_TRUE(LogIsClosed());
}

TEST_F(OverallRunTest, DestroyingDuringARunWaitsForTheWorker)
{
    TickOnly({kNameServer});
    Click(Overall().StartButton().m_hWnd, 10, 10);
    ASSERT_EQ(1, Overall().m_bRunning);
    DestroyWindow(m_frameWindow);
    EXPECT_FALSE(IsWindow(m_frameWindow));
    EXPECT_TRUE(LogIsClosed());
}

TEST_F(OverallRunTest, ProgressBarFillsItsShareWithTheGradient)
{
    CSkinProgress& bar = Overall().Progress();
    bar.SetPos(17);
    SIZE size = SkinBitmapSize(140);
    ASSERT_EQ(193, size.cx);
    CSkinCanvas canvas(size.cx, size.cy);
    bar.Draw(canvas);
    // (17 - 1) / 32 of the width: columns 0 to 95 filled, green to half-way to red.
    int filled = size.cx * 16 / 32;
    EXPECT_EQ(RGB(0, 255, 0), canvas.GetPixel(0, size.cy / 2));
    COLORREF last = canvas.GetPixel(filled - 1, size.cy / 2);
    EXPECT_EQ(255 * (filled - 1) / size.cx, GetRValue(last));
    EXPECT_EQ(255 - 255 * (filled - 1) / size.cx, GetGValue(last));
    // The rest shows the panel's picture under the bar.
    HBITMAP panel = guitest::LoadPicture(138);
    POINT offset = CSkinPanel::ChildOffset(100, 242);
    for (int x = filled; x < size.cx; x += 16)
        EXPECT_EQ(guitest::BitmapPixel(panel, offset.x + x, offset.y + size.cy / 2), canvas.GetPixel(x, size.cy / 2))
            << "column " << x;
    DeleteObject(panel);

    // Its window is the bar's shape grown by one pixel on every side.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(bar.m_hWnd, region));
    RECT bounds;
    GetRgnBox(region, &bounds);
    EXPECT_EQ(-1, bounds.left);
    EXPECT_EQ(-1, bounds.top);
    EXPECT_EQ(size.cx + 1, bounds.right);
    EXPECT_EQ(size.cy + 1, bounds.bottom);
    DeleteObject(region);
}
