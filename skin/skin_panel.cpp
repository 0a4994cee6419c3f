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
    POINT offset = {g_panelOffset.x + x, g_panelOffset.y + y};
    return offset;
}

void CSkinPanel::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client;
    GetClientRect(&client);
    CSkinCanvas canvas(client.right, client.bottom);
    canvas.CopySkin(m_bitmapId, g_panelOffset.x, g_panelOffset.y);
    canvas.Present(dc, 0, 0);
    EndPaint(m_hWnd, &paint);
}
