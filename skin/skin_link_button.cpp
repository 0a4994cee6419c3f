/*
 * Paints one link item on its column colour: a thin frame while hovered, the icon pasted at (5, 2)
 * leaving out its transparent colour, and the window text from x 30. The text is light blue when
 * disabled, magenta when hovered and blue otherwise.
 */
#include "skin/skin_link_button.h"

#include "skin/skin_gdi.h"

namespace
{
enum { ICON_LEFT = 5, ICON_TOP = 2, TEXT_LEFT = 30, TEXT_TOP = 2 };
const COLORREF kColumnColour = RGB(244, 254, 255);
const COLORREF kTextColour = RGB(0, 0, 255);
const COLORREF kHoverTextColour = RGB(255, 0, 255);
const COLORREF kDisabledTextColour = RGB(200, 200, 255);
}

CSkinLinkButton::CSkinLinkButton(int iconBitmapId, COLORREF transparent)
    : m_iconId(iconBitmapId), m_transparent(transparent)
{
}

void CSkinLinkButton::SetIcon(int iconBitmapId, COLORREF transparent)
{
    m_iconId = iconBitmapId;
    m_transparent = transparent;
}

void CSkinLinkButton::Paint(CSkinCanvas& canvas, UINT state)
{
    BOOL disabled = (state & ODS_DISABLED) != 0;
    // Disabled wins: a disabled item never looks pressed or hovered.
    BOOL pressed = !disabled && (state & ODS_SELECTED) != 0;
    BOOL hover = !disabled && IsHovered();
    canvas.Fill(kColumnColour);
    if (hover)
    {
        RECT all = {0, 0, canvas.Width(), canvas.Height()};
        canvas.Frame(all, RGB(100, 100, 100), RGB(200, 200, 200));
    }
    if (m_iconId)
        canvas.Paste(m_iconId, ICON_LEFT, ICON_TOP, m_transparent);

    char text[128] = {0};
    // Window text longer than 127 characters is cut to fit the buffer.
    GetWindowText(text, sizeof(text));
    // Pressed moves the text from (30, 2) to (32, 3).
    RECT textRect = {TEXT_LEFT + (pressed ? 2 : 0), TEXT_TOP + (pressed ? 1 : 0), canvas.Width(), canvas.Height()};
    COLORREF colour = disabled ? kDisabledTextColour : hover ? kHoverTextColour : kTextColour;
    canvas.Text(text, textRect, SkinNormalFont(), colour, DT_LEFT | DT_TOP | DT_SINGLELINE);
}
