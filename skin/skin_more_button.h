#pragma once
// CSkinMoreButton: the "More ..." text button of the window's footer, with a delayed tooltip
// and the hand cursor.

#include "skin/skin_button.h"

class CSkinMoreButton : public CSkinButtonBase
{
public:
    CSkinMoreButton();

protected:
    void Paint(CSkinCanvas& canvas, UINT state) override;
};
