/*
 * Lets window tests drive the application's main window inside the test process by sending
 * messages straight to controls and by serving the thread's message queue. Pump and PumpUntil
 * serve queued and sent messages. Click, DoubleClick and DrawControl hand messages directly to a
 * control or its parent, and BitmapPixel reads the results back from GDI bitmaps. All TextRecorder
 * instances share one thread-wide WH_CALLWNDPROC hook, installed with the first recorder and
 * removed with the last. MainWindowTest::SetUp builds the frame under a CSplashWatch, whose two
 * hooks fill the fixture's SplashRecord through a file-level pointer that is set only while the
 * watch lives.
 */
#include <gtest/gtest.h>

#include "tests/gui_test_util.h"

#include <commctrl.h>

#include "app/globals.h"
#include "app/sentrova_app.h"
#include "app/splash_wnd.h"

namespace guitest
{
void Pump(DWORD ms)
{
    // The body runs at least once, so Pump() with 0 drains the queue a single time and returns.
    // Given ms, it keeps serving until the tick difference reaches ms, and the unsigned
    // subtraction stays correct across a GetTickCount wrap.
    DWORD start = GetTickCount();
    do
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
                continue;   // the closed main window's: nothing here runs a loop that ends on it
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Waits up to 10 ms for new input only when a duration was given, so a zero call never
        // blocks; PeekMessageA in the inner loop also delivers messages that other threads sent to
        // this one.
        if (ms)
            MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

std::string WindowText(HWND window)
{
    // Text longer than 1023 characters is cut there; the zeroed buffer gives an empty string if
    // GetWindowTextA fails.
    char text[1024] = {0};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

void Click(HWND control, int x, int y)
{
    // The messages are sent synchronously to the control's window procedure, so its handling,
    // including any layout change, is finished when Click returns; no real mouse input or hit test
    // is involved and the coordinates are client-relative.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void DoubleClick(HWND control, int x, int y)
{
    // Follows the system's order for the second click of a double-click, where WM_LBUTTONDBLCLK
    // takes the place of the button-down and a release follows.
    SendMessageA(control, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

HBITMAP LoadPicture(int bitmapId)
{
    // LR_CREATEDIBSECTION keeps the resource as a DIB section instead of converting it to the
    // display's format, so pixel reads see the stored colours.
    return static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0,
                                           LR_CREATEDIBSECTION));
}

COLORREF BitmapPixel(HBITMAP bitmap, int x, int y)
{
    // The previous object is selected back before the DC is deleted, so the bitmap ends unselected
    // and can be read again or deleted by the caller.
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return colour;
}

HBITMAP DrawControl(HWND control, UINT itemState)
{
    RECT client;
    GetClientRect(control, &client);
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = client.right;
    // A negative height makes the DIB top-down, so row 0 is the control's top row, matching client
    // coordinates; the client rectangle's left and top are 0, so right and bottom are the size.
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    // The 32-bit DIB section fixes the pixel format whatever the display depth; the screen DC is
    // needed only to create it and is released at once.
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    ReleaseDC(NULL, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Builds the same structure the system sends for a full repaint of an owner-drawn button, with
    // the caller's itemState (for example ODS_SELECTED) and rcItem covering the whole bitmap.
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = itemState;
    draw.hwndItem = control;
    draw.hDC = dc;
    draw.rcItem = client;
    SendMessageA(GetParent(control), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    // Deselects the bitmap before deleting the DC so the returned bitmap can be selected into
    // another DC, as BitmapPixel does.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

namespace
{
// One hook for all recorders of the thread.
std::vector<TextRecorder*> g_recorders;
// Holds a valid hook only while g_recorders is non-empty.
HHOOK g_recorderHook = NULL;
}

TextRecorder::TextRecorder(HWND window) : m_window(window)
{
    // Only the first recorder installs the hook; later ones share it, so two recorders on one
    // window both see every text.
    if (g_recorders.empty())
        g_recorderHook = SetWindowsHookExA(WH_CALLWNDPROC, Hook, NULL, GetCurrentThreadId());
    g_recorders.push_back(this);
}

TextRecorder::~TextRecorder()
{
    // The hook is removed only once the list has become empty.
    for (size_t i = 0; i < g_recorders.size(); ++i)
        if (g_recorders[i] == this)
            g_recorders.erase(g_recorders.begin() + static_cast<std::ptrdiff_t>(i));
    if (g_recorders.empty())
        UnhookWindowsHookEx(g_recorderHook);
}

LRESULT CALLBACK TextRecorder::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // WH_CALLWNDPROC sees a sent message before the target's procedure handles it, so the text is
    // recorded even if the window ignores it; a null lParam is recorded as an empty string.
    if (code == HC_ACTION && call->message == WM_SETTEXT)
        for (TextRecorder* recorder : g_recorders)
            if (call->hwnd == recorder->m_window)
                recorder->m_texts.push_back(call->lParam ? reinterpret_cast<const char*>(call->lParam) : "");
    // Passing the call on lets the thread's other hooks, such as the splash watch's, still see it.
    return CallNextHookEx(NULL, code, wParam, lParam);
}

namespace
{
// Watches the splash while the main window is made.
SplashRecord* g_splashRecord = NULL;

void NoteSplash()
{
    // Called for every message the loop takes; only changes are stored, so samples 3, 3, 6 become
    // 3, 6.
    CSplashWnd* splash = CSplashWnd::Current();
    if (!splash || !g_splashRecord)
        return;
    int pos = splash->Bar().GetPos();
    std::vector<int>& positions = g_splashRecord->positions;
    if (positions.empty() || positions.back() != pos)
        positions.push_back(pos);
    CWnd* frame = AfxGetMainWnd();
    // Either flag set while the splash still exists means the frame was visible, or its view (the
    // AFX_IDW_PANE_FIRST child) already existed, before the splash was gone.
    if (frame && frame->m_hWnd && IsWindowVisible(frame->m_hWnd))
        g_splashRecord->frameVisibleMeanwhile = true;
    if (frame && frame->m_hWnd && GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST))
        g_splashRecord->viewMadeMeanwhile = true;
}

LRESULT CALLBACK SplashMessageTaken(int code, WPARAM wParam, LPARAM lParam)
{
    // WH_GETMESSAGE runs as GetMessage or PeekMessage takes a message off the queue, so the bar is
    // sampled once per loop turn.
    if (code == HC_ACTION)
        NoteSplash();
    return CallNextHookEx(NULL, code, wParam, lParam);
}

LRESULT CALLBACK SplashMessageSent(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    CSplashWnd* splash = CSplashWnd::Current();
    // Takes the bar position as WM_CLOSE is sent to the splash, before the splash handles it and
    // goes away.
    if (code == HC_ACTION && splash && g_splashRecord && call->hwnd == splash->m_hWnd && call->message == WM_CLOSE)
        g_splashRecord->closedAt = splash->Bar().GetPos();
    return CallNextHookEx(NULL, code, wParam, lParam);
}

class CSplashWatch
{
public:
    explicit CSplashWatch(SplashRecord* record)
        : m_taken(SetWindowsHookExA(WH_GETMESSAGE, SplashMessageTaken, NULL, GetCurrentThreadId())),
          m_sent(SetWindowsHookExA(WH_CALLWNDPROC, SplashMessageSent, NULL, GetCurrentThreadId()))
    {
        // Both hooks ignore calls while the pointer is null, so setting it last starts recording
        // only once both are in place.
        g_splashRecord = record;
    }
    ~CSplashWatch()
    {
        // Clearing the pointer first means no hook call writes to the record after the watch ends.
        g_splashRecord = NULL;
        UnhookWindowsHookEx(m_taken);
        UnhookWindowsHookEx(m_sent);
    }

private:
    HHOOK m_taken;
    HHOOK m_sent;
};
}

void MainWindowTest::SetUp()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // Read before the window is made, because making it is what shows the splash and leaves the
    // flag set.
    m_hadSplash = g_bSplashDone != 0;
    m_app.m_hInstance = GetModuleHandleA(NULL);
    {
        // The watch is scoped to CreateMainWindow alone, and its destructor unhooks even when
        // ASSERT_TRUE returns early.
        CSplashWatch watch(&m_splash);
        ASSERT_TRUE(CreateMainWindow(&m_app));
    }
    m_frame = static_cast<CMainFrame*>(m_app.m_pMainWnd);
    m_frameWindow = m_frame->m_hWnd;
    // Serving pending messages lets every test start from a settled, painted window.
    SetForegroundWindow(m_frameWindow);
    Pump();
}

void MainWindowTest::TearDown()
{
    // A test may already have closed the window, as the close-button test does.
    if (IsWindow(m_frameWindow))
        SendMessageA(m_frameWindow, WM_CLOSE, 0, 0);
    Pump();
    MSG quit;
    // Drains any WM_QUIT still queued after the pump, so the next test's queue starts without one.
    while (PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE))
    {
    }
}

// The worker's last acts: clearing the running flag, then giving the "More ... " button back.
bool MainWindowTest::RunHasEnded()
{
    // Both conditions must hold: the flag clears before the button is re-enabled, so checking the
    // flag alone could end the wait one step early.
    return Overall().m_bRunning == 0 && IsWindowEnabled(Nav().MoreButton().m_hWnd);
}

bool MainWindowTest::RunToEnd()
{
    Click(Overall().StartButton().m_hWnd);
    // False means the run did not end within PumpUntil's default of 20 seconds.
    return PumpUntil([this] { return RunHasEnded(); });
}

void MainWindowTest::TickOnly(std::vector<int> indexes)
{
    // Clicks an item only when its tick differs from the wanted one, so the listed indexes end
    // ticked and all others unticked whatever the start; for example TickOnly({0, 2}) from all
    // ticked clicks every item except 0 and 2, and out-of-range indexes are ignored.
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        bool wanted = false;
        for (int index : indexes)
            wanted = wanted || index == i;
        if (Nav().CategoryList().IsTicked(i) != (wanted ? TRUE : FALSE))
            Click(Nav().CategoryList().Item(i).m_hWnd);
    }
}
}
