/*
 * Paints the whole client area in the column colour; background erasing is skipped, so this fill
 * is the only painting.
 */
#include "app/column_panel.h"

#include "skin/skin_gdi.h"

BOOL CColumnPanel::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style)
{
    return CWnd::Create(NULL, "", style, rect, parent, id);
}

void CColumnPanel::OnPaint()
{
    CPaintDC dc(m_hWnd);
    CBrushHandle brush(CreateSolidBrush(kColumnColour));
    RECT client;
    GetClientRect(&client);
    FillRect(dc.Get(), &client, brush);
}
