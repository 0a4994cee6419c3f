#pragma once
// CSkinButtonBase: what every skinned button kind shares - an owner-drawn push button that
// draws itself on a canvas, keeps a hover highlight by holding the mouse capture while the
// pointer is over it, and, where the kind wants them, a delayed tooltip and the hand cursor.
//
// Hover by capture: the first mouse move over the button sets the highlight and captures the
// mouse; while it holds the capture every move comes here, and the first one over another
// window clears the highlight and lets the capture go (unless the left button is down, so a
// press can still be cancelled by moving off). A click's release lets the capture go; the
// button takes it back while the pointer is still over it, so the next move off it is seen.

#include "fw/wnd.h"
#include "skin/skin_tooltip.h"

class CSkinCanvas;

class CSkinButtonBase : public CWnd
{
public:
    CSkinButtonBase();
    ~CSkinButtonBase() override;

    // A visible owner-drawn push button child with this text.
    BOOL Create(const char* text, const RECT& rect, CWnd* parent, UINT id,
                DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW);

    // Background: the part of a skin bitmap under the button, from (offsetX, offsetY) of it.
    void SetBackground(int bitmapId, int offsetX, int offsetY);
    int BackgroundBitmap() const { return m_backgroundId; }

    BOOL IsHovered() const { return m_bHover != 0; }
    // Clears the highlight, lets the capture go and repaints. Safe from any thread: the work is
    // done by the button's own thread (a synchronous message).
    void ClearHover();

    void SetTooltipText(const char* text);
    const char* TooltipText() const { return m_tooltipText; }
    // The open tooltip window, or NULL.
    HWND TooltipWindow() const { return m_tooltip.m_hWnd; }
    HCURSOR HandCursor() const { return m_handCursor; }

    enum { TOOLTIP_TIMER = 1, TOOLTIP_DELAY_MS = 500, TEXT_SIZE = 512 };

protected:
    // Kinds switch these on before Create.
    void UseDelayedTooltip() { m_bDelayedTooltip = TRUE; }
    void UseHandCursor() { m_bWantHandCursor = TRUE; }

    // Draws the whole button; `state` holds ODS_SELECTED, ODS_DISABLED, ODS_FOCUS.
    virtual void Paint(CSkinCanvas& canvas, UINT state) = 0;
    // Copies the background part of the skin (nothing when none is set).
    void PaintBackground(CSkinCanvas& canvas) const;

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnTimer(UINT_PTR timerId) override;
    BOOL OnSetCursor(HWND windowUnder, UINT hitTest, UINT mouseMessage) override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnDestroy() override;

private:
    void StartHover();
    void EndHover();
    void CloseTooltip();
    void LoadHandCursor();
    BOOL IsPointerOver() const;

    int m_backgroundId;
    POINT m_offset;
    volatile int m_bHover;
    BOOL m_bDelayedTooltip;
    BOOL m_bWantHandCursor;
    HCURSOR m_handCursor;
    BOOL m_bOwnsHandCursor;
    char m_tooltipText[TEXT_SIZE];
    CSkinTooltip m_tooltip;
};
