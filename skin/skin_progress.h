#pragma once
// CSkinProgress: a progress bar shaped like its bar bitmap. The window region follows the
// bitmap's non-white pixels (one pixel larger on every side); the fill is clipped to the exact
// shape and drawn over the control's part of a background skin, so the bar blends into the
// picture it sits on.

#include "fw/wnd.h"
#include "skin/skin_gdi.h"

class CSkinProgress : public CWnd
{
public:
    CSkinProgress();

    enum Style
    {
        STYLE_VERTICAL = 1,
        STYLE_HORIZONTAL = 2,
        STYLE_VERTICAL_GRADIENT = 3,
        STYLE_HORIZONTAL_GRADIENT = 4
    };

    // A visible child at (x, y) of the bar bitmap's size; sets the defaults and the region.
    BOOL Create(CWnd* parent, int x, int y, int bitmapId, UINT id);

    void SetRange(int minimum, int maximum);
    // Returns the old position; repaints only when it changed. From another thread the work is
    // done by the bar's own thread (a synchronous message).
    int SetPos(int pos);
    int GetPos() const { return m_pos; }
    int SetStyle(int style);
    void SetColors(COLORREF first, COLORREF second);
    COLORREF SetBkColor(COLORREF colour);
    void SetBackground(int bitmapId, int offsetX, int offsetY);
    // The bar's exact shape, in client coordinates (owned by the bar).
    HRGN ExactRegion() const { return m_exactRegion; }
    // Draws the bar as it paints itself, on a canvas of its size.
    void Draw(CSkinCanvas& canvas) const;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }

private:
    void Repaint();
    void PaintFill(CSkinCanvas& canvas) const;
    void PaintEmboss(CSkinCanvas& canvas) const;
    COLORREF GradientColour(int index, int size) const;

    int m_minimum;
    int m_maximum;
    int m_step;
    volatile int m_pos;
    COLORREF m_first;
    COLORREF m_second;
    COLORREF m_background;
    int m_style;
    int m_barBitmapId;
    int m_backgroundId;
    POINT m_offset;
    CRegionHandle m_exactRegion;
};

// The region of a bitmap's pixels that are not `transparent`, built from one-pixel-high runs,
// in batches of at most 2000 rectangles. NULL when the bitmap cannot be read.
HRGN CreateRegionFromBitmap(HBITMAP bitmap, COLORREF transparent);
// A copy of a region with every one of its rectangles enlarged by `by` pixels on each side.
HRGN CreateGrownRegion(HRGN region, int by);
