#pragma once
// CSkinPanel: a plain child window that shows its part of a skin bitmap - the right-hand panels
// of the main window. All of them share one rectangle and so one bitmap offset: where their
// client area lies in the window's picture. The plain system controls made on a panel (lists,
// edits) that bring no font of their own get the skin's normal font as they are made, instead
// of the System font.

#include "fw/wnd.h"

class CSkinPanel : public CWnd
{
public:
    explicit CSkinPanel(int bitmapId = 130);

    BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_VISIBLE);

    int Bitmap() const { return m_bitmapId; }
    void SetBitmap(int bitmapId) { m_bitmapId = bitmapId; }

    // The right-hand panels' position in the window's picture.
    static void SetSharedOffset(int x, int y);
    static POINT SharedOffset();
    // Where a child at (x, y) of a right-hand panel lies in the window's picture.
    static POINT ChildOffset(int x, int y);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }

private:
    int m_bitmapId;
};
