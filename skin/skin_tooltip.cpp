#include "skin/skin_tooltip.h"

#include "base/textout.h"
#include "skin/skin_gdi.h"

namespace
{
const COLORREF kTooltipTextColour = RGB(90, 78, 180);
const int kPointerDistance = 10;
const int kTextPadding = 10;

// Measured the way it is drawn: with the text drawing, on a canvas like the one it is drawn on.
int TextWidth(const char* text, HFONT font)
{
    CSkinCanvas canvas(1, 1);
    if (!canvas.IsValid())
        return 0;
    CSelectObject selectFont(canvas.DC(), font);
    RECT bounds = {0, 0, 0, 0};
    DrawTextA(canvas.DC(), text, -1, &bounds, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return bounds.right - bounds.left;
}
}

CSkinTooltip::CSkinTooltip()
{
    m_text[0] = '\0';
}

BOOL CSkinTooltip::Open(CWnd* owner, const char* text, POINT pointer)
{
    CopyText(m_text, sizeof(m_text), text);
    const char* className = AfxRegisterWndClass(CS_CLASSDC, LoadCursorA(NULL, IDC_WAIT));
    if (!className)
        return FALSE;
    int width = TextWidth(m_text, SkinNormalFont()) + kTextPadding;
    // Shown without activation: the main window keeps the focus and its look.
    if (!CreateEx(0, className, "", WS_POPUP | WS_DISABLED | WS_BORDER, pointer.x + kPointerDistance,
                  pointer.y + kPointerDistance, width, HEIGHT, owner ? owner->m_hWnd : NULL, NULL))
        return FALSE;
    ShowWindow(SW_SHOWNOACTIVATE);
    return TRUE;
}

void CSkinTooltip::OnPaint()
{
    CPaintDC dc(m_hWnd);
    RECT client;
    GetClientRect(&client);
    CSkinCanvas canvas(client.right, client.bottom);
    canvas.Fill(RGB(255, 255, 255));
    RECT textRect = {1, 1, client.right - 1, client.bottom - 1};
    canvas.Text(m_text, textRect, SkinNormalFont(), kTooltipTextColour,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    canvas.Present(dc.Get(), 0, 0);
}
