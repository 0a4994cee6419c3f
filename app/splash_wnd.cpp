#include "app/splash_wnd.h"

#include "app/globals.h"
#include "skin/skin_gdi.h"

namespace
{
CSplashWnd* g_pSplash = NULL;
bool g_bSplashMade = false;
}

CSplashWnd::CSplashWnd() : m_loadingPos(LOADING_STEP)
{
}

CSplashWnd* CSplashWnd::Current()
{
    return g_pSplash;
}

BOOL CSplashWnd::ShowSplash(CWnd* owner)
{
    if (g_bSplashMade)
        return FALSE;
    SIZE size = SkinBitmapSize(SPLASH_BITMAP);
    if (size.cx == 0 || size.cy == 0)
        return FALSE;
    const char* className = AfxRegisterWndClass(0, LoadCursorA(NULL, IDC_WAIT));
    if (!className)
        return FALSE;
    g_bSplashMade = true;
    CSplashWnd* splash = new CSplashWnd;
    g_pSplash = splash;
    // A failed creation deletes the object (PostNcDestroy), which clears the pointer.
    if (!splash->CreateEx(0, className, "", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, size.cx, size.cy,
                          owner ? owner->m_hWnd : NULL, NULL))
        return FALSE;
    splash->UpdateWindow();
    return TRUE;
}

int CSplashWnd::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CWnd::OnCreate(createStruct) == -1)
        return -1;
    m_bar.Create(this, BAR_LEFT, BAR_TOP, BAR_BITMAP, BAR_ID);
    m_bar.SetBkColor(RGB(239, 239, 247));
    m_bar.SetStyle(CSkinProgress::STYLE_HORIZONTAL_GRADIENT);
    m_bar.SetColors(RGB(0, 255, 0), RGB(255, 0, 0));
    m_bar.SetRange(1, LOADING_END);
    // The bar's own place in the splash picture, so that it blends in.
    m_bar.SetBackground(SPLASH_BITMAP, BAR_LEFT, BAR_TOP);
    CenterWindow();
    SetTimer(TIMER_ID, TIMER_PERIOD_MS);
    return 0;
}

void CSplashWnd::OnTimer(UINT_PTR timerId)
{
    if (timerId != TIMER_ID)
    {
        CWnd::OnTimer(timerId);
        return;
    }
    m_bar.SetPos(m_loadingPos);
    m_loadingPos += LOADING_STEP;
    if (m_loadingPos > LOADING_END)
    {
        KillTimer(TIMER_ID);
        g_bSplashDone = 1;
        SendMessage(WM_CLOSE);   // destroys the window and this object: touch nothing after it
    }
}

void CSplashWnd::OnPaint()
{
    CPaintDC dc(m_hWnd);
    RECT client;
    GetClientRect(&client);
    CSkinCanvas canvas(client.right, client.bottom);
    canvas.CopySkin(SPLASH_BITMAP, 0, 0);
    canvas.Present(dc.Get(), 0, 0);
}

void CSplashWnd::PostNcDestroy()
{
    if (g_pSplash == this)
        g_pSplash = NULL;
    // Whoever waits for the splash looks again after the next message: when the splash was
    // closed by a message sent from another thread, this is that message.
    PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
    delete this;
}
