#pragma once
// CPageButton: an action button of a detail page - a 16 x 16 icon and a blue text on the
// button face, raised under the mouse, sunken while pressed.

#include "skin/skin_button.h"
#include "skin/skin_gdi.h"

class CPageButton : public CSkinButtonBase
{
public:
    explicit CPageButton(int iconBitmapId = 0);

    void SetIcon(int iconBitmapId) { m_iconId = iconBitmapId; }
    int Icon() const { return m_iconId; }

protected:
    void Paint(CSkinCanvas& canvas, UINT state) override;

private:
    int m_iconId;
    CFontHandle m_font;
};
