#pragma once
// CSplashWnd: the picture with a loading bar that shows while the main frame is being made.
// Its timer fills the bar in steps of 3 and then sets g_bSplashDone and closes the splash.
// At most one is made per process.

#include "fw/wnd.h"
#include "skin/skin_progress.h"

class CSplashWnd : public CWnd
{
public:
    enum
    {
        SPLASH_BITMAP = 185,
        BAR_BITMAP = 186,
        BAR_ID = 1000,
        BAR_LEFT = 10,
        BAR_TOP = 5,
        TIMER_ID = 1,
        TIMER_PERIOD_MS = 1,
        LOADING_STEP = 3,
        LOADING_END = 100
    };

    // Makes and shows the splash, owned by `owner`, unless one was made before in this process.
    // FALSE when no splash was made (also when its picture is missing): nothing to wait for.
    static BOOL ShowSplash(CWnd* owner);
    // The splash window while it exists, else NULL.
    static CSplashWnd* Current();

    CSkinProgress& Bar() { return m_bar; }

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;
    void OnTimer(UINT_PTR timerId) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void PostNcDestroy() override;

private:
    CSplashWnd();

    int m_loadingPos;
    CSkinProgress m_bar;
};
