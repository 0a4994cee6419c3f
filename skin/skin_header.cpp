/*
 * Paints a navigation header: the skin background first, then one half of the header bitmap chosen
 * by the expanded state, with near-white left out, then the window text, in white or in red when
 * highlighted. A left press records whether it landed on the expand sign before the base class
 * handles it.
 */
#include "skin/skin_header.h"

namespace
{
// The header bitmap holds two 174 x 20 halves side by side; expanded takes x 0 and collapsed takes
// x 174.
enum { HEADER_BITMAP = 134, HALF_WIDTH = 174, HALF_HEIGHT = 20, TEXT_LEFT = 10, TEXT_TOP = 3 };
// The bar's own pixels are never this light: near-white is the background showing through.
const int kNearWhiteTolerance = 255 - 247;
}

CSkinHeader::CSkinHeader()
    : m_bExpanded(FALSE), m_bHighlighted(FALSE), m_bPressOnSign(FALSE), m_font(CreateSkinFont(11, 800))
{
    // Asked for before Create, the only time the base class loads the hand cursor.
    UseHandCursor();
}

void CSkinHeader::SetHighlighted(BOOL highlighted)
{
    // An unchanged value causes no repaint.
    if (m_bHighlighted == highlighted)
        return;
    m_bHighlighted = highlighted;
    // Before Create only the flag is stored, and it shows at the first paint.
    if (m_hWnd)
        Invalidate(FALSE);
}

void CSkinHeader::Paint(CSkinCanvas& canvas, UINT)
{
    PaintBackground(canvas);
    canvas.PastePart(HEADER_BITMAP, 0, 0, m_bExpanded ? 0 : HALF_WIDTH, 0, HALF_WIDTH, HALF_HEIGHT,
                     RGB(255, 255, 255), kNearWhiteTolerance);
    char text[128] = {0};
    GetWindowText(text, sizeof(text));
    RECT textRect = {TEXT_LEFT, TEXT_TOP, canvas.Width(), canvas.Height()};
    canvas.Text(text, textRect, m_font, m_bHighlighted ? RGB(255, 0, 0) : RGB(255, 255, 255),
                DT_LEFT | DT_TOP | DT_SINGLELINE);
}

void CSkinHeader::OnLButtonDown(UINT flags, POINT point)
{
    // The range is inclusive: x 146 and x 159 count, x 160 does not. It is recorded before the
    // base handler runs, so it is already set when the click is handled.
    m_bPressOnSign = point.x >= SIGN_LEFT && point.x <= SIGN_RIGHT;
    CSkinButtonBase::OnLButtonDown(flags, point);
}
