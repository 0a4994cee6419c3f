/*
 * Paints one page action button on its canvas: it fills the system button face, then draws a
 * one-pixel frame that is sunken while pressed and raised under the mouse. It pastes the icon with
 * black left out and draws the window text in blue, lighter blue on hover or grey when disabled.
 */
#include "skin/page_button.h"

namespace
{
enum { ICON_LEFT = 5, ICON_SIZE = 16, TEXT_LEFT = 30 };
const COLORREF kTextColour = RGB(0, 0, 255);
const COLORREF kHoverTextColour = RGB(33, 121, 255);
const COLORREF kDisabledTextColour = RGB(150, 150, 150);
const COLORREF kLight = RGB(255, 255, 255);
const COLORREF kShadow = RGB(102, 102, 102);
}

CPageButton::CPageButton(int iconBitmapId) : m_iconId(iconBitmapId), m_font(CreateSkinFont(12, FW_NORMAL))
{
}

void CPageButton::Paint(CSkinCanvas& canvas, UINT state)
{
    BOOL disabled = (state & ODS_DISABLED) != 0;
    // A disabled button never looks pressed or hovered, even while it holds the capture or is
    // selected.
    BOOL pressed = !disabled && (state & ODS_SELECTED) != 0;
    BOOL hover = !disabled && IsHovered();
    canvas.Fill(GetSysColor(COLOR_BTNFACE));
    RECT all = {0, 0, canvas.Width(), canvas.Height()};
    if (pressed)
        canvas.Frame(all, kShadow, kLight);
    else if (hover)
        canvas.Frame(all, kLight, kShadow);

    // Only the text moves by this pixel while pressed; the icon stays put.
    int shift = pressed ? 1 : 0;
    if (m_iconId)
        canvas.Paste(m_iconId, ICON_LEFT, (canvas.Height() - ICON_SIZE) / 2, RGB(0, 0, 0));
    char text[128] = {0};
    GetWindowText(text, sizeof(text));
    // Centred on the icon's middle line.
    RECT textRect = {TEXT_LEFT + shift, shift, canvas.Width(), canvas.Height() + shift};
    // Disabled wins over hover, and hover wins over the plain colour.
    COLORREF colour = disabled ? kDisabledTextColour : hover ? kHoverTextColour : kTextColour;
    canvas.Text(text, textRect, m_font, colour, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
