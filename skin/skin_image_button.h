#pragma once
// CSkinImageButton: a picture button (the close button): one image normally, another while the
// mouse is over it, pasted over the skin leaving out white.

#include "skin/skin_button.h"

class CSkinImageButton : public CSkinButtonBase
{
public:
    CSkinImageButton(int normalBitmapId, int hoverBitmapId);

protected:
    void Paint(CSkinCanvas& canvas, UINT state) override;

private:
    int m_normalId;
    int m_hoverId;
};
