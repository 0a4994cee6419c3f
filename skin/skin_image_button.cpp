/*
 * Paints the picture button: the skin background first, then the hover or normal image pasted at
 * the top-left corner with white left out.
 */
#include "skin/skin_image_button.h"

#include "skin/skin_gdi.h"

CSkinImageButton::CSkinImageButton(int normalBitmapId, int hoverBitmapId)
    : m_normalId(normalBitmapId), m_hoverId(hoverBitmapId)
{
}

void CSkinImageButton::Paint(CSkinCanvas& canvas, UINT)
{
    PaintBackground(canvas);
    canvas.Paste(IsHovered() ? m_hoverId : m_normalId, 0, 0, RGB(255, 255, 255));
}
