#pragma once
// The main window made in the test's own process, as start-up makes it (without the COM
// components), and what the window tests need to drive it: pumping, clicks by message, reading
// labels and pixels of the skinned controls.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/main_frame.h"
#include "fw/winapp.h"
#include "tests/testutil.h"

namespace guitest
{
// Serves this thread's messages (and the worker's sent ones) for about `ms` milliseconds.
void Pump(DWORD ms = 0);
// Serves messages until `done` is true or the timeout passes; returns `done`.
template <class Condition>
bool PumpUntil(Condition done, DWORD timeoutMs = 20000)
{
    DWORD start = GetTickCount();
    while (!done())
    {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Pump();
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

std::string WindowText(HWND window);
// A left click at (x, y) of a control's client area, by messages (press and release).
void Click(HWND control, int x = 1, int y = 1);
void DoubleClick(HWND control, int x = 1, int y = 1);

// The colour of a bitmap's pixel, read independently of the code under test.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y);
HBITMAP LoadPicture(int bitmapId);   // the caller deletes it

// Draws an owner-drawn control through its parent's WM_DRAWITEM (as the system asks it to) on
// a memory bitmap of the control's size and returns that bitmap (the caller deletes it).
HBITMAP DrawControl(HWND control, UINT itemState = 0);

// Records every text the given window is set to (WM_SETTEXT), on this thread.
class TextRecorder
{
public:
    explicit TextRecorder(HWND window);
    ~TextRecorder();
    std::vector<std::string> Texts() const { return m_texts; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HWND m_window;
    std::vector<std::string> m_texts;
};

// What the splash showed while the main window was made: its bar's positions as the message
// loop saw them, and the position when it was closed.
struct SplashRecord
{
    std::vector<int> positions;
    int closedAt = -1;
    bool frameVisibleMeanwhile = false;
    bool viewMadeMeanwhile = false;   // the frame's view (the navigation panel) existed
};

// The application object and the main window, made the way start-up makes them, in a scratch
// working directory. Clean-up closes the window as the user does.
class MainWindowTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CMainFrame& Frame() { return *m_frame; }
    CNavPanel& Nav() { return m_frame->NavPanel(); }
    COverallPanel& Overall() { return Nav().OverallPanel(); }
    // Presses Start and serves the worker until the run has ended.
    bool RunToEnd();
    bool RunHasEnded();
    void TickOnly(std::vector<int> indexes);

    testutil::ScopedWorkDir m_dir;
    CWinApp m_app;
    CMainFrame* m_frame = NULL;
    HWND m_frameWindow = NULL;
    bool m_hadSplash = false;   // this process showed its splash before this test
    SplashRecord m_splash;
};
}
