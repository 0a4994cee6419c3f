/*
 * Each panel copies its bitmap from one file-wide offset, so SetSharedOffset must be called before
 * the panels paint; ChildOffset adds a child's position to that offset. Children created without a
 * framework object or a font get the skin's normal font as they are made.
 */
#include "skin/skin_panel.h"

#include "skin/skin_gdi.h"

namespace
{
POINT g_panelOffset = {0, 0};
}

CSkinPanel::CSkinPanel(int bitmapId) : m_bitmapId(bitmapId)
{
}

BOOL CSkinPanel::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style)
{
    return CWnd::Create(NULL, "", style, rect, parent, id);
}

void CSkinPanel::SetSharedOffset(int x, int y)
{
    g_panelOffset.x = x;
    g_panelOffset.y = y;
}

POINT CSkinPanel::SharedOffset()
{
    return g_panelOffset;
}

POINT CSkinPanel::ChildOffset(int x, int y)
{
    // E.g. a shared offset of (400, 60) and a child at (5, 10) give (405, 70).
    POINT offset = {g_panelOffset.x + x, g_panelOffset.y + y};
    return offset;
}

LRESULT CSkinPanel::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Skinned children (they have objects) draw with the shared fonts themselves; a plain control
    // that is given no font draws in the System font.
    if (msg == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE)
    {
        HWND child = reinterpret_cast<HWND>(lParam);
        // FALSE: setting the font does not redraw the child.
        if (!CWnd::FromHandlePermanent(child) && !::SendMessageA(child, WM_GETFONT, 0, 0))
            ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(SkinNormalFont()), FALSE);
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CSkinPanel::OnPaint()
{
    CPaintDC dc(m_hWnd);
    RECT client;
    GetClientRect(&client);
    // A client-sized canvas is filled and presented in one step; OnEraseBkgnd returning TRUE
    // leaves the whole background to it.
    CSkinCanvas canvas(client.right, client.bottom);
    canvas.CopySkin(m_bitmapId, g_panelOffset.x, g_panelOffset.y);
    canvas.Present(dc.Get(), 0, 0);
}
