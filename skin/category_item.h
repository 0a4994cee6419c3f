#pragma once
// CCategoryItem: one check item of the category list - a check box picture and the category's
// name. A left press flips its ticked state; the scan driver reads the state as a plain int.

#include "skin/skin_button.h"
#include "skin/skin_gdi.h"

class CCategoryItem : public CSkinButtonBase
{
public:
    CCategoryItem();

    enum { TICKED_BITMAP = 137, UNTICKED_BITMAP = 136 };

    BOOL IsTicked() const { return m_bTicked != 0; }
    void SetTicked(BOOL ticked);

protected:
    void Paint(CSkinCanvas& canvas, UINT state) override;
    void OnLButtonDown(UINT flags, POINT point) override;

private:
    volatile int m_bTicked;
    CFontHandle m_font;
};
