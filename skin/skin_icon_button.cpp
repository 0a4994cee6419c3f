/*
 * Paints an icon button over a skin background: it adds a sunken frame while pressed and a raised
 * one on hover. The 25-pixel icon is pasted with black left out and darkened when disabled. The
 * bold text follows in blue, lighter blue on hover or grey when disabled, moving one pixel right
 * and down while pressed.
 */
#include "skin/skin_icon_button.h"

#include "skin/skin_gdi.h"

namespace
{
enum { ICON_SIZE = 25, ICON_MARGIN = 2, TEXT_LEFT = 40, TEXT_TOP = 6, DISABLED_ICON_PERCENT = 80 };
const COLORREF kTextColour = RGB(0, 0, 255);
const COLORREF kHoverTextColour = RGB(33, 121, 255);
const COLORREF kDisabledTextColour = RGB(150, 150, 150);
const COLORREF kLight = RGB(255, 255, 255);
const COLORREF kShadow = RGB(102, 102, 102);
}

CSkinIconButton::CSkinIconButton(int iconBitmapId) : m_iconId(iconBitmapId)
{
    // Every icon button takes its background from the same skin bitmap, starting at its top-left
    // corner.
    SetBackground(130, 0, 0);
}

void CSkinIconButton::Paint(CSkinCanvas& canvas, UINT state)
{
    BOOL disabled = (state & ODS_DISABLED) != 0;
    BOOL pressed = !disabled && (state & ODS_SELECTED) != 0;
    BOOL hover = !disabled && IsHovered();
    PaintBackground(canvas);

    RECT all = {0, 0, canvas.Width(), canvas.Height()};
    if (pressed)
        canvas.Frame(all, kShadow, kLight);
    else if (hover)
        canvas.Frame(all, kLight, kShadow);

    // The icon is centred between the 2-pixel margins: a 33-pixel-high button gives 2 + (33 - 4 -
    // 25) / 2 = 4.
    int iconTop = ICON_MARGIN + (canvas.Height() - 2 * ICON_MARGIN - ICON_SIZE) / 2;
    if (m_iconId)
        canvas.Paste(m_iconId, ICON_MARGIN, iconTop, RGB(0, 0, 0), 0, disabled ? DISABLED_ICON_PERCENT : 100);

    char text[128] = {0};
    GetWindowText(text, sizeof(text));
    int shift = pressed ? 1 : 0;
    RECT textRect = {TEXT_LEFT + shift, TEXT_TOP + shift, canvas.Width(), canvas.Height()};
    COLORREF colour = disabled ? kDisabledTextColour : hover ? kHoverTextColour : kTextColour;
    // The bold font belongs to the main window, or is the stock font, so this button does not
    // delete it.
    canvas.Text(text, textRect, SkinBoldFont(), colour, DT_LEFT | DT_TOP | DT_SINGLELINE);
}
