#pragma once
// CSkinListBox: the owner-drawn list of a detail page. Every entry's item data points to the
// page's record for it, whose first field is an int: non-zero draws the entry in red.

#include "fw/wnd.h"

class CSkinListBox : public CWnd
{
public:
    enum { ITEM_HEIGHT = 16, TEXT_SIZE = 1024 };

    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
};
