#pragma once
// CColumnPanel: a plain child window of the navigation column, painted in the column colour;
// the category list and the link panels sit on it.

#include "fw/wnd.h"

// The colour of the navigation column's lists and link panels.
const COLORREF kColumnColour = RGB(244, 254, 255);

class CColumnPanel : public CWnd
{
public:
    BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
};
