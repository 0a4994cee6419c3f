#pragma once
// CSkinLinkButton: an item of a navigation link panel - a 16 x 16 icon and a blue text on the
// column colour, magenta with a thin frame under the mouse.

#include "skin/skin_button.h"

class CSkinLinkButton : public CSkinButtonBase
{
public:
    explicit CSkinLinkButton(int iconBitmapId = 0, COLORREF transparent = RGB(0, 0, 0));

    void SetIcon(int iconBitmapId, COLORREF transparent = RGB(0, 0, 0));

protected:
    void Paint(CSkinCanvas& canvas, UINT state) override;

private:
    int m_iconId;
    COLORREF m_transparent;
};
