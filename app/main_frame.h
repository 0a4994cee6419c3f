#pragma once
// CMainFrame: the program's single top-level window. It has no caption, border or menu; its
// outline is cut from the window's picture (bitmap 130) and its only child, the navigation
// panel, paints the rest. Creating it shows the splash until the splash's bar is full.

#include "app/nav_panel.h"
#include "fw/framewnd.h"
#include "skin/skin_gdi.h"

class CMainFrame : public CFrameWnd, public ISkinFonts
{
public:
    CMainFrame();

    enum { WINDOW_BITMAP = 130, ICON_ID = 128, OUTLINE_TOP_ROWS = 20, OUTLINE_BOTTOM_ROWS = 60, OUTLINE_DARKEST = 50 };

    // The shared fonts of the skinned controls.
    HFONT NormalFont() const override { return m_normalFont; }
    HFONT BoldFont() const override { return m_boldFont; }

    CNavPanel& NavPanel() { return m_wndNav; }

    // Commands go to the navigation panel first.
    BOOL OnCommand(UINT id, UINT code, HWND control) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    int OnCreate(LPCREATESTRUCTA createStruct) override;
    void OnActivate(UINT state, HWND otherWindow, BOOL minimized) override;
    void OnNcPaint() override;
    void OnSetFocus(HWND oldFocus) override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnClose() override;

private:
    void BuildWindowRegion();
    void PaintNonClient();
    void WaitForSplash();

    BOOL m_bRegionBuilt;
    CFontHandle m_normalFont;
    CFontHandle m_boldFont;
    CNavPanel m_wndNav;
};

// The window's outline: the middle band of the picture whole, and of its top and bottom rows
// every pixel that is not near-black (no channel above 50). In picture coordinates; NULL when
// the bitmap is missing.
HRGN CreateOutlineRegion(HBITMAP picture);
