/*
 * A skinned button drawn as a tick box beside its window text; it starts ticked and flips on each
 * left click.
 */
#include "skin/category_item.h"

namespace
{
enum { BOX_LEFT = 5, BOX_SIZE = 14, TEXT_LEFT = 25, TEXT_TOP = 2 };
const COLORREF kColumnColour = RGB(244, 254, 255);
const COLORREF kTextColour = RGB(0, 0, 100);
const COLORREF kHoverTextColour = RGB(100, 100, 255);
}

CCategoryItem::CCategoryItem() : m_bTicked(1), m_font(CreateSkinFont(11, FW_NORMAL))
{
}

void CCategoryItem::SetTicked(BOOL ticked)
{
    // Stored as 0 or 1, so any nonzero argument gives the same state. Repainting waits until the
    // window exists.
    m_bTicked = ticked ? 1 : 0;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CCategoryItem::Paint(CSkinCanvas& canvas, UINT)
{
    canvas.Fill(kColumnColour);
    // Centred vertically: on a 20-pixel canvas the 14-pixel box goes at 3.
    canvas.Paste(m_bTicked ? TICKED_BITMAP : UNTICKED_BITMAP, BOX_LEFT, (canvas.Height() - BOX_SIZE) / 2,
                 CLR_INVALID);
    char text[128] = {0};
    GetWindowText(text, sizeof(text));
    RECT textRect = {TEXT_LEFT, TEXT_TOP, canvas.Width(), canvas.Height()};
    canvas.Text(text, textRect, m_font, IsHovered() ? kHoverTextColour : kTextColour,
                DT_LEFT | DT_TOP | DT_SINGLELINE);
}

void CCategoryItem::OnLButtonDown(UINT flags, POINT point)
{
    // Flipped before the base handler runs, so anything that handler does on the click sees the
    // new state.
    m_bTicked = !m_bTicked;
    Invalidate(FALSE);
    CSkinButtonBase::OnLButtonDown(flags, point);
}
