/*
 * Builds the bar's shape from its bitmap as a region of one-pixel-high runs. A copy grown by one
 * pixel becomes the window region, and the exact region is kept for clipping and repainting. Each
 * setter stores its value and calls Repaint. Draw lays the background, either a part of a skin or
 * a colour, clips to the exact shape for the fill, then embosses the bitmap's outline unclipped.
 * SetPos called from another thread is passed to the bar's own thread by a private message.
 */
#include "skin/skin_progress.h"

#include <vector>

namespace
{
// Private message carrying the new position in wParam; its result is the old position.
const UINT WM_SKIN_PROGRESS_SETPOS = WM_USER + 0x0202;
// Rectangles per ExtCreateRegion call; longer lists are split into batches and OR-ed together.
enum { RECTS_PER_REGION = 2000 };

HRGN RegionFromRects(const std::vector<RECT>& rects, size_t first, size_t count)
{
    // The rectangles follow the RGNDATA header directly, so one byte buffer holds both.
    size_t bytes = sizeof(RGNDATAHEADER) + count * sizeof(RECT);
    std::vector<BYTE> buffer(bytes);
    RGNDATA* data = reinterpret_cast<RGNDATA*>(&buffer[0]);
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(count);
    data->rdh.nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
    // The bound starts empty and grows into the union of all the batch's rectangles.
    SetRect(&data->rdh.rcBound, 0, 0, 0, 0);
    RECT* target = reinterpret_cast<RECT*>(data->Buffer);
    for (size_t i = 0; i < count; ++i)
    {
        target[i] = rects[first + i];
        UnionRect(&data->rdh.rcBound, &data->rdh.rcBound, &target[i]);
    }
    return ExtCreateRegion(NULL, static_cast<DWORD>(bytes), data);
}

HRGN UniteInBatches(const std::vector<RECT>& rects)
{
    // Starts from an empty region; a batch whose region cannot be made is left out, and the rest
    // are still united. E.g. 4500 runs give batches of 2000, 2000 and 500.
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    for (size_t first = 0; first < rects.size(); first += RECTS_PER_REGION)
    {
        size_t count = rects.size() - first;
        if (count > RECTS_PER_REGION)
            count = RECTS_PER_REGION;
        CRegionHandle part(RegionFromRects(rects, first, count));
        if (part)
            CombineRgn(result, result, part, RGN_OR);
    }
    return result;
}

// Linear blend of one channel, with integer division truncating. E.g. first 0, second 255, index
// 50, size 100 gives 12750 / 100 = 127.
int Channel(int first, int second, int index, int size)
{
    return first + (second - first) * index / size;
}
}

HRGN CreateRegionFromBitmap(HBITMAP bitmap, COLORREF transparent)
{
    CBitmapPixels pixels(bitmap);
    if (!pixels.IsValid())
        return NULL;
    std::vector<RECT> runs;
    for (int y = 0; y < pixels.Height(); ++y)
    {
        int x = 0;
        while (x < pixels.Width())
        {
            // Each row is scanned as alternating stretches: skip transparent pixels, then take the
            // non-transparent run up to the next transparent pixel or the row end.
            while (x < pixels.Width() && pixels.At(x, y) == transparent)
                ++x;
            int start = x;
            while (x < pixels.Width() && pixels.At(x, y) != transparent)
                ++x;
            // Trailing transparent pixels end the row without an empty run. A fully transparent
            // bitmap gives an empty region rather than NULL.
            if (x > start)
            {
                RECT run = {start, y, x, y + 1};
                runs.push_back(run);
            }
        }
    }
    return UniteInBatches(runs);
}

HRGN CreateGrownRegion(HRGN region, int by)
{
    // The first call asks only for the size; 0 means the region data cannot be read.
    DWORD bytes = GetRegionData(region, 0, NULL);
    if (bytes == 0)
        return NULL;
    std::vector<BYTE> buffer(bytes);
    RGNDATA* data = reinterpret_cast<RGNDATA*>(&buffer[0]);
    if (GetRegionData(region, bytes, data) == 0)
        return NULL;
    const RECT* source = reinterpret_cast<const RECT*>(data->Buffer);
    std::vector<RECT> grown(source, source + data->rdh.nCount);
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    // Grown rectangles overlap: unite them one by one rather than hand them over as one list.
    for (size_t i = 0; i < grown.size(); ++i)
    {
        // E.g. the run (10, 5, 20, 6) grown by 1 becomes (9, 4, 21, 7).
        InflateRect(&grown[i], by, by);
        CRegionHandle part(CreateRectRgnIndirect(&grown[i]));
        CombineRgn(result, result, part, RGN_OR);
    }
    return result;
}

CSkinProgress::CSkinProgress()
    : m_minimum(0), m_maximum(100), m_step(10), m_pos(0), m_first(RGB(0, 0, 255)), m_second(RGB(255, 0, 0)),
      m_background(GetSysColor(COLOR_BTNFACE)), m_style(STYLE_HORIZONTAL_GRADIENT), m_barBitmapId(0),
      m_backgroundId(0)
{
    m_offset.x = m_offset.y = 0;
}

BOOL CSkinProgress::Create(CWnd* parent, int x, int y, int bitmapId, UINT id)
{
    const char* className = AfxRegisterWndClass(CS_CLASSDC, LoadCursorA(NULL, IDC_ARROW),
                                                reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The window takes exactly the bar bitmap's size.
    SIZE size = SkinBitmapSize(bitmapId);
    if (!className || !CreateEx(0, className, "", WS_CHILD | WS_VISIBLE, x, y, size.cx, size.cy,
                                parent ? parent->m_hWnd : NULL,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return FALSE;
    // Range, step, position, colours and style return to their defaults, overriding setters called
    // before Create; the background bitmap and its offset are kept.
    m_minimum = 0;
    m_maximum = 100;
    m_step = 10;
    m_pos = 0;
    m_first = RGB(0, 0, 255);
    m_second = RGB(255, 0, 0);
    m_background = GetSysColor(COLOR_BTNFACE);
    m_style = STYLE_HORIZONTAL_GRADIENT;
    m_barBitmapId = bitmapId;
    // White pixels lie outside the shape.
    m_exactRegion.Reset(CreateRegionFromBitmap(SkinBitmap(bitmapId), RGB(255, 255, 255)));
    if (m_exactRegion)
    {
        HRGN windowRegion = CreateGrownRegion(m_exactRegion, 1);
        // Once SetWindowRgn succeeds, the system owns the region; if it fails, the region is still
        // ours and is deleted here.
        if (windowRegion && !SetWindowRgn(m_hWnd, windowRegion, TRUE))
            DeleteObject(windowRegion);
    }
    // TRUE also when no region could be built; the window is then rectangular and the fill is not
    // clipped.
    return TRUE;
}

void CSkinProgress::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    Repaint();
}

int CSkinProgress::SetPos(int pos)
{
    // On a thread other than the window's, the call is sent to the window's thread and waits;
    // WindowProc calls SetPos again there, where this check passes.
    if (m_hWnd && GetWindowThreadProcessId(m_hWnd, NULL) != GetCurrentThreadId())
        return static_cast<int>(SendMessage(WM_SKIN_PROGRESS_SETPOS, static_cast<WPARAM>(pos)));
    int old = m_pos;
    // An unchanged position returns at once without a repaint.
    if (pos != old)
    {
        m_pos = pos;
        Repaint();
    }
    return old;
}

int CSkinProgress::SetStyle(int style)
{
    int old = m_style;
    m_style = style;
    Repaint();
    return old;
}

void CSkinProgress::SetColors(COLORREF first, COLORREF second)
{
    m_first = first;
    m_second = second;
    Repaint();
}

COLORREF CSkinProgress::SetBkColor(COLORREF colour)
{
    COLORREF old = m_background;
    m_background = colour;
    Repaint();
    return old;
}

void CSkinProgress::SetBackground(int bitmapId, int offsetX, int offsetY)
{
    m_backgroundId = bitmapId;
    m_offset.x = offsetX;
    m_offset.y = offsetY;
    Repaint();
}

LRESULT CSkinProgress::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SKIN_PROGRESS_SETPOS)
        return SetPos(static_cast<int>(wParam));
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CSkinProgress::Repaint()
{
    // Before Create there is no window and nothing is drawn; afterwards the repaint is done at
    // once rather than on the next paint.
    if (m_hWnd)
        RedrawWindow(NULL, m_exactRegion, RDW_INVALIDATE | RDW_UPDATENOW);
}

COLORREF CSkinProgress::GradientColour(int index, int size) const
{
    return RGB(Channel(GetRValue(m_first), GetRValue(m_second), index, size),
               Channel(GetGValue(m_first), GetGValue(m_second), index, size),
               Channel(GetBValue(m_first), GetBValue(m_second), index, size));
}

void CSkinProgress::PaintFill(CSkinCanvas& canvas) const
{
    // The range counts both ends: 0 to 100 is 101 steps. E.g. position 50 on a horizontal bar 200
    // pixels wide fills 200 * 50 / 101 = 99 pixels; positions at or below the minimum fill
    // nothing, and positions past the maximum are capped at the range.
    int range = m_maximum - m_minimum + 1;
    int done = m_pos - m_minimum;
    if (range <= 0 || done <= 0)
        return;
    if (done > range)
        done = range;
    int width = canvas.Width();
    int height = canvas.Height();
    switch (m_style)
    {
    case STYLE_VERTICAL:
    {
        // The vertical fill grows up from the bottom.
        RECT filled = {0, height - height * done / range, width, height};
        canvas.FillRect(filled, m_first);
        break;
    }
    case STYLE_HORIZONTAL:
    {
        RECT filled = {0, 0, width * done / range, height};
        canvas.FillRect(filled, m_first);
        break;
    }
    case STYLE_VERTICAL_GRADIENT:
    {
        // The gradient spans the full height, not the filled part, so a half-filled bar ends at
        // about the middle colour.
        int rows = height * done / range;
        for (int i = 0; i < rows; ++i)
        {
            RECT line = {0, height - 1 - i, width, height - i};
            canvas.FillRect(line, GradientColour(i, height));
        }
        break;
    }
    // Any other style value, STYLE_HORIZONTAL_GRADIENT among them, draws the horizontal gradient.
    default:
    {
        int columns = width * done / range;
        for (int i = 0; i < columns; ++i)
        {
            RECT column = {i, 0, i + 1, height};
            canvas.FillRect(column, GradientColour(i, width));
        }
        break;
    }
    }
}

void CSkinProgress::PaintEmboss(CSkinCanvas& canvas) const
{
    CBitmapPixels bar(SkinBitmap(m_barBitmapId));
    if (!bar.IsValid())
        return;
    // Pixels whose colour differs from the top-left pixel's form the outline.
    COLORREF inside = bar.At(0, 0);
    COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // Pending GDI drawing of the fill is flushed before the per-pixel writes.
    GdiFlush();
    // The highlight is laid one pixel down and right first, then the shadow at each pixel's own
    // place, so the shadow wins where the two overlap. The highlight may fall one pixel outside
    // the shape, which still lies inside the window region grown by one.
    for (int y = 0; y < bar.Height(); ++y)
        for (int x = 0; x < bar.Width(); ++x)
            if (bar.At(x, y) != inside)
                canvas.SetPixel(x + 1, y + 1, highlight);
    for (int y = 0; y < bar.Height(); ++y)
        for (int x = 0; x < bar.Width(); ++x)
            if (bar.At(x, y) != inside)
                canvas.SetPixel(x, y, shadow);
}

void CSkinProgress::OnPaint()
{
    CPaintDC dc(m_hWnd);
    RECT client;
    GetClientRect(&client);
    // Drawn on a client-sized canvas and presented in one step; OnEraseBkgnd does nothing.
    CSkinCanvas canvas(client.right, client.bottom);
    Draw(canvas);
    canvas.Present(dc.Get(), 0, 0);
}

void CSkinProgress::Draw(CSkinCanvas& canvas) const
{
    if (m_backgroundId)
        canvas.CopySkin(m_backgroundId, m_offset.x, m_offset.y);
    else
        canvas.Fill(m_background);
    if (m_exactRegion)
        SelectClipRgn(canvas.DC(), m_exactRegion);
    PaintFill(canvas);
    // The clip is removed before the emboss so the highlight can reach past the exact shape.
    SelectClipRgn(canvas.DC(), NULL);
    PaintEmboss(canvas);
}
