/*
 * Paints "More ..." in bold, centred over the skin background, white normally and red while the
 * mouse is over it.
 */
#include "skin/skin_more_button.h"

#include "skin/skin_gdi.h"

CSkinMoreButton::CSkinMoreButton()
{
    UseDelayedTooltip();
    UseHandCursor();
}

void CSkinMoreButton::Paint(CSkinCanvas& canvas, UINT)
{
    PaintBackground(canvas);
    RECT all = {0, 0, canvas.Width(), canvas.Height()};
    canvas.Text("More ...", all, SkinBoldFont(), IsHovered() ? RGB(255, 0, 0) : RGB(255, 255, 255),
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
