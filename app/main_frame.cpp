#include "app/main_frame.h"

#include "app/globals.h"
#include "app/splash_wnd.h"
#include "base/trace.h"
#include "fw/msgloop.h"
#include "fw/winapp.h"

namespace
{
bool IsNearBlack(COLORREF colour, int darkest)
{
    return GetRValue(colour) <= darkest && GetGValue(colour) <= darkest && GetBValue(colour) <= darkest;
}

// A strip of rows with its near-black pixels cut out, pixel by pixel.
HRGN CreateStripRegion(const CBitmapPixels& pixels, int top, int bottom, int darkest)
{
    HRGN strip = CreateRectRgn(0, top, pixels.Width(), bottom);
    for (int x = 0; x < pixels.Width(); ++x)
    {
        for (int y = top; y < bottom; ++y)
        {
            if (!IsNearBlack(pixels.At(x, y), darkest))
                continue;
            CRegionHandle pixel(CreateRectRgn(x, y, x + 1, y + 1));
            CombineRgn(strip, strip, pixel, RGN_XOR);
        }
    }
    return strip;
}
}

HRGN CreateOutlineRegion(HBITMAP picture)
{
    CBitmapPixels pixels(picture);
    if (!pixels.IsValid())
        return NULL;
    int width = pixels.Width();
    int height = pixels.Height();
    int topRows = CMainFrame::OUTLINE_TOP_ROWS;
    int bottomRows = CMainFrame::OUTLINE_BOTTOM_ROWS;
    HRGN outline = CreateRectRgn(0, topRows, width, height - bottomRows);
    CRegionHandle top(CreateStripRegion(pixels, 0, topRows, CMainFrame::OUTLINE_DARKEST));
    CRegionHandle bottom(CreateStripRegion(pixels, height - bottomRows, height, CMainFrame::OUTLINE_DARKEST));
    CombineRgn(outline, outline, top, RGN_OR);
    CombineRgn(outline, outline, bottom, RGN_OR);
    return outline;
}

CMainFrame::CMainFrame() : m_bRegionBuilt(FALSE)
{
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    SIZE size = SkinBitmapSize(WINDOW_BITMAP);
    if (size.cx && size.cy)
    {
        cs.cx = size.cx;
        cs.cy = size.cy;
    }
    cs.hMenu = NULL;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    cs.lpszClass = AfxRegisterWndClass(0, NULL, NULL, NULL);
    return cs.lpszClass != NULL;
}

int CMainFrame::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CFrameWnd::OnCreate(createStruct) == -1)
        return -1;
    m_normalFont.Reset(CreateSkinFont(11, FW_NORMAL));
    m_boldFont.Reset(CreateSkinFont(13, 800));

    // The splash's bar keeps moving only while nothing else holds this thread: the view is made
    // after it has filled.
    if (CSplashWnd::ShowSplash(this))
        WaitForSplash();
    if (!m_wndNav.CreateView(this))
    {
        SV_TRACE("main frame: the navigation panel could not be made");
        return -1;
    }
    HICON icon = static_cast<HICON>(LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(ICON_ID), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_SHARED));
    if (icon)
        SetIcon(icon, FALSE);
    CenterWindow();
    return 0;
}

void CMainFrame::WaitForSplash()
{
    // A splash that is gone without finishing (closed from outside) is not waited for either. A
    // WM_QUIT ends the wait (the bar would never fill: WM_QUIT is taken before any timer) and
    // is posted again for the application's loop.
    FwPumpUntil([] { return g_bSplashDone || !CSplashWnd::Current(); });
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_NCCALCSIZE:
    {
        // The frame is the dialog-frame border on every side, whatever styles the window has
        // kept: the picture's coordinates depend on it.
        RECT* client = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        InflateRect(client, -GetSystemMetrics(SM_CXDLGFRAME), -GetSystemMetrics(SM_CYDLGFRAME));
        return 0;
    }
    case WM_GETFONT:
        // Controls that use the main window's font (plain edits and lists of the panels) get the
        // skin's normal font, not the System font.
        return reinterpret_cast<LRESULT>(m_normalFont.Get());
    case WM_NCHITTEST:
    {
        // The picture has one size: the border does not resize the window.
        LRESULT hit = CFrameWnd::WindowProc(msg, wParam, lParam);
        return hit >= HTLEFT && hit <= HTBOTTOMRIGHT ? HTBORDER : hit;
    }
    }
    return CFrameWnd::WindowProc(msg, wParam, lParam);
}

BOOL CMainFrame::OnCommand(UINT id, UINT code, HWND control)
{
    if (m_wndNav.m_hWnd && m_wndNav.OnCommand(id, code, control))
        return TRUE;
    return CFrameWnd::OnCommand(id, code, control);
}

void CMainFrame::OnActivate(UINT, HWND, BOOL)
{
    if (!m_bRegionBuilt)
        BuildWindowRegion();
    PaintNonClient();
}

void CMainFrame::BuildWindowRegion()
{
    HRGN outline = CreateOutlineRegion(SkinBitmap(WINDOW_BITMAP));
    if (!outline)
        return;
    m_bRegionBuilt = TRUE;
    // The window owns the region from here on.
    if (!SetWindowRgn(m_hWnd, outline, TRUE))
        DeleteObject(outline);
}

void CMainFrame::OnNcPaint()
{
    PaintNonClient();
}

void CMainFrame::PaintNonClient()
{
    HBITMAP picture = SkinBitmap(WINDOW_BITMAP);
    if (!picture)
        return;
    RECT window;
    GetWindowRect(&window);
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    int cx = GetSystemMetrics(SM_CXDLGFRAME);
    int cy = GetSystemMetrics(SM_CYDLGFRAME);
    CWindowDC dc(m_hWnd);
    if (!dc.IsValid())
        return;
    CBitmapDC source(picture);
    BitBlt(dc.Get(), 0, 0, width, cy, source.Get(), 0, 0, SRCCOPY);
    BitBlt(dc.Get(), 0, cy, cx, height - 2 * cy, source.Get(), 0, cy, SRCCOPY);
    BitBlt(dc.Get(), 0, height - cy, width, cy, source.Get(), 0, height - cy, SRCCOPY);
    BitBlt(dc.Get(), width - cx, cy, cx, height - 2 * cy, source.Get(), width - cx, cy, SRCCOPY);
}

void CMainFrame::OnSetFocus(HWND)
{
    if (m_wndNav.m_hWnd)
        m_wndNav.SetFocus();
}

void CMainFrame::OnClose()
{
    // A run's worker changes the panels' windows: it must end before they are destroyed.
    m_wndNav.PrepareToClose();
    CFrameWnd::OnClose();
}
