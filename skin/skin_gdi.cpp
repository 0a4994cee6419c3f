/*
 * Provides the drawing support for the skinned controls. Skin bitmaps come from a process-wide
 * cache that loads each resource id once. CBitmapPixels reads a bitmap into a top-down 32-bit copy
 * that PastePart walks pixel by pixel. CSkinCanvas is a DIB section drawn both through GDI on its
 * DC and by writing its bits directly, so GdiFlush comes before each direct access. Fonts come
 * from the main window when it implements ISkinFonts, otherwise from the stock GUI font.
 */
#include "skin/skin_gdi.h"

#include <string.h>

#include "fw/winapp.h"
#include "fw/wnd.h"

namespace
{
// Every skin bitmap the program asks for, loaded on first use. The pictures are drawn on the
// user-interface thread; the lock only keeps a second thread that draws (a test's) safe.
class CSkinBitmapCache
{
public:
    // The cache is a function-local static, so this runs on the first SkinBitmap call.
    CSkinBitmapCache() : m_count(0) { InitializeCriticalSection(&m_lock); }
    ~CSkinBitmapCache()
    {
        // Called at process exit; ids whose load failed hold NULL and are skipped.
        for (int i = 0; i < m_count; ++i)
            if (m_entries[i].bitmap)
                DeleteObject(m_entries[i].bitmap);
        DeleteCriticalSection(&m_lock);
    }
    CSkinBitmapCache(const CSkinBitmapCache&) = delete;
    CSkinBitmapCache& operator=(const CSkinBitmapCache&) = delete;

    HBITMAP Get(int bitmapId)
    {
        EnterCriticalSection(&m_lock);
        HBITMAP found = NULL;
        bool known = false;
        // A linear search that stops at the first entry with this id.
        for (int i = 0; i < m_count && !known; ++i)
        {
            if (m_entries[i].id == bitmapId)
            {
                found = m_entries[i].bitmap;
                known = true;
            }
        }
        // A failed load is stored as NULL too, so a missing id returns NULL from the cache without
        // another load.
        if (!known)
        {
            // A DIB section keeps the picture's exact colours whatever the screen's depth.
            found = static_cast<HBITMAP>(LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
            if (m_count < MAX_BITMAPS)
            {
                m_entries[m_count].id = bitmapId;
                m_entries[m_count].bitmap = found;
                ++m_count;
            }
        }
        // There is no early return between Enter and Leave, so every path releases the lock.
        LeaveCriticalSection(&m_lock);
        return found;
    }

private:
    enum { MAX_BITMAPS = 64 };
    struct Entry
    {
        int id;
        HBITMAP bitmap;
    };
    Entry m_entries[MAX_BITMAPS];
    int m_count;
    CRITICAL_SECTION m_lock;
};

CSkinBitmapCache& BitmapCache()
{
    static CSkinBitmapCache cache;
    return cache;
}

BITMAPINFO TopDown32BitInfo(int width, int height)
{
    BITMAPINFO info;
    memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row y starts at index y * width.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits with BI_RGB each pixel is one DWORD laid out as 0x00RRGGBB.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

COLORREF PixelToColour(DWORD pixel)
{
    // The DIB keeps red in bits 16-23 while a COLORREF keeps it in the low byte: pixel 0x00112233
    // becomes RGB(0x11, 0x22, 0x33). The high byte is always 0, so the result can never equal
    // CLR_INVALID.
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

DWORD ColourToPixel(COLORREF colour)
{
    return (static_cast<DWORD>(GetRValue(colour)) << 16) | (static_cast<DWORD>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}

int Distance(int a, int b)
{
    return a > b ? a - b : b - a;
}

bool IsTransparent(COLORREF pixel, COLORREF transparent, int tolerance)
{
    // CLR_INVALID means no colour is left out, so every pixel is pasted.
    if (transparent == CLR_INVALID)
        return false;
    // Each channel is compared on its own: with white and tolerance 8, (250, 255, 247) is left out
    // but (246, 255, 255) is pasted.
    return Distance(GetRValue(pixel), GetRValue(transparent)) <= tolerance &&
           Distance(GetGValue(pixel), GetGValue(transparent)) <= tolerance &&
           Distance(GetBValue(pixel), GetBValue(transparent)) <= tolerance;
}

COLORREF Scale(COLORREF colour, int percent)
{
    // Integer scaling truncates: at 80 percent, (200, 101, 50) becomes (160, 80, 40).
    if (percent == 100)
        return colour;
    return RGB(GetRValue(colour) * percent / 100, GetGValue(colour) * percent / 100,
               GetBValue(colour) * percent / 100);
}

HFONT MainWindowFont(bool bold)
{
    // NULL when there is no main window or it does not implement ISkinFonts.
    ISkinFonts* fonts = dynamic_cast<ISkinFonts*>(AfxGetMainWnd());
    HFONT font = NULL;
    if (fonts)
        font = bold ? fonts->BoldFont() : fonts->NormalFont();
    // The stock font is also used when the main window offers a NULL font.
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}
}

HBITMAP SkinBitmap(int bitmapId)
{
    return BitmapCache().Get(bitmapId);
}

SIZE SkinBitmapSize(int bitmapId)
{
    SIZE size = {0, 0};
    HBITMAP bitmap = SkinBitmap(bitmapId);
    BITMAP info;
    // A missing bitmap or a failed GetObjectA leaves the size at 0, 0.
    if (bitmap && GetObjectA(bitmap, sizeof(info), &info))
    {
        size.cx = info.bmWidth;
        size.cy = info.bmHeight;
    }
    return size;
}

HFONT CreateSkinFont(int height, int weight)
{
    // The caller owns the returned font; the buttons keep theirs in a CFontHandle, which deletes
    // it.
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STROKE_PRECIS,
                       CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
}

HFONT SkinNormalFont()
{
    return MainWindowFont(false);
}

HFONT SkinBoldFont()
{
    return MainWindowFont(true);
}

CBitmapDC::CBitmapDC(HBITMAP bitmap) : m_dc(CreateCompatibleDC(NULL)), m_old(NULL)
{
    // With no DC or no bitmap nothing is selected, and m_old stays NULL so the destructor restores
    // nothing.
    if (m_dc && bitmap)
        m_old = SelectObject(m_dc, bitmap);
}

CBitmapDC::~CBitmapDC()
{
    // The original bitmap goes back in before DeleteDC, so the cached skin bitmap is not left
    // selected into a dead DC, since a bitmap can be selected into only one DC at a time.
    if (m_old)
        SelectObject(m_dc, m_old);
    if (m_dc)
        DeleteDC(m_dc);
}

CBitmapPixels::CBitmapPixels(HBITMAP bitmap) : m_width(0), m_height(0), m_pixels(NULL)
{
    BITMAP info;
    // On any failure the object stays empty and IsValid is false.
    if (!bitmap || !GetObjectA(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return;
    m_width = info.bmWidth;
    m_height = info.bmHeight;
    m_pixels = new DWORD[static_cast<size_t>(m_width) * static_cast<size_t>(m_height)];
    BITMAPINFO request = TopDown32BitInfo(m_width, m_height);
    HDC dc = CreateCompatibleDC(NULL);
    // GetDIBits converts the bitmap, whatever its own format, to the requested top-down 32-bit
    // layout and returns the number of rows it copied.
    int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(m_height), m_pixels, &request, DIB_RGB_COLORS);
    DeleteDC(dc);
    // A partial copy is discarded entirely rather than kept half filled.
    if (rows != m_height)
    {
        delete[] m_pixels;
        m_pixels = NULL;
        m_width = m_height = 0;
    }
}

CBitmapPixels::~CBitmapPixels()
{
    delete[] m_pixels;
}

COLORREF CBitmapPixels::At(int x, int y) const
{
    // Coordinates outside the image give CLR_INVALID, which PastePart skips.
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    return PixelToColour(m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)]);
}

CSkinCanvas::CSkinCanvas(int width, int height)
    : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0), m_dc(NULL), m_bitmap(NULL),
      m_old(NULL), m_bits(NULL)
{
    // A zero size makes no bitmap; every drawing call then returns early on IsValid.
    if (m_width == 0 || m_height == 0)
        return;
    BITMAPINFO info = TopDown32BitInfo(m_width, m_height);
    void* bits = NULL;
    m_bitmap = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    m_dc = CreateCompatibleDC(NULL);
    // Whatever was created before a failure is freed by the destructor; m_bits stays NULL, so the
    // canvas is invalid.
    if (!m_bitmap || !m_dc || !bits)
        return;
    // Selected so that GDI calls on m_dc draw into the same memory that m_bits points to.
    m_old = SelectObject(m_dc, m_bitmap);
    m_bits = static_cast<DWORD*>(bits);
}

CSkinCanvas::~CSkinCanvas()
{
    // Deselect first, then delete the DC, and the bitmap last, because a bitmap cannot be deleted
    // while it is selected.
    if (m_old)
        SelectObject(m_dc, m_old);
    if (m_dc)
        DeleteDC(m_dc);
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

void CSkinCanvas::CopySkin(int bitmapId, int sourceX, int sourceY)
{
    HBITMAP skin = SkinBitmap(bitmapId);
    if (!IsValid() || !skin)
        return;
    CBitmapDC source(skin);
    // Copies a canvas-sized block, so the skin is expected to extend width and height past the
    // offset.
    BitBlt(m_dc, 0, 0, m_width, m_height, source.Get(), sourceX, sourceY, SRCCOPY);
}

void CSkinCanvas::Fill(COLORREF colour)
{
    RECT all = {0, 0, m_width, m_height};
    FillRect(all, colour);
}

void CSkinCanvas::FillRect(const RECT& rect, COLORREF colour)
{
    if (!IsValid())
        return;
    // The brush is deleted when CBrushHandle goes out of scope after the fill.
    CBrushHandle brush(CreateSolidBrush(colour));
    ::FillRect(m_dc, &rect, brush);
}

void CSkinCanvas::Paste(int bitmapId, int x, int y, COLORREF transparent, int tolerance, int percent)
{
    // A missing bitmap has size 0, 0, so nothing is pasted.
    SIZE size = SkinBitmapSize(bitmapId);
    PastePart(bitmapId, x, y, 0, 0, size.cx, size.cy, transparent, tolerance, percent);
}

void CSkinCanvas::PastePart(int bitmapId, int x, int y, int sourceX, int sourceY, int width, int height,
                            COLORREF transparent, int tolerance, int percent)
{
    if (!IsValid())
        return;
    // The pixel copy is made again on every call.
    CBitmapPixels image(SkinBitmap(bitmapId));
    if (!image.IsValid())
        return;
    // GDI may batch drawing; flushing makes earlier Fill, Frame or Text calls land before the
    // direct writes below, instead of painting over them later.
    GdiFlush();
    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            COLORREF pixel = image.At(sourceX + column, sourceY + row);
            // Source pixels outside the image are skipped, and target pixels outside the canvas
            // are dropped by SetPixel.
            if (pixel == CLR_INVALID || IsTransparent(pixel, transparent, tolerance))
                continue;
            SetPixel(x + column, y + row, Scale(pixel, percent));
        }
    }
}

void CSkinCanvas::Frame(const RECT& rect, COLORREF topLeft, COLORREF bottomRight)
{
    // Bottom and right are filled after top and left, so the top-right and bottom-left corner
    // pixels end in bottomRight and only the top-left corner keeps topLeft.
    RECT top = {rect.left, rect.top, rect.right, rect.top + 1};
    RECT left = {rect.left, rect.top, rect.left + 1, rect.bottom};
    RECT bottom = {rect.left, rect.bottom - 1, rect.right, rect.bottom};
    RECT right = {rect.right - 1, rect.top, rect.right, rect.bottom};
    FillRect(top, topLeft);
    FillRect(left, topLeft);
    FillRect(bottom, bottomRight);
    FillRect(right, bottomRight);
}

void CSkinCanvas::Text(const char* text, RECT rect, HFONT font, COLORREF colour, UINT format)
{
    if (!IsValid() || !text)
        return;
    // A NULL font leaves the DC's current font; the previous font is restored at scope end.
    CSelectObject selectFont(m_dc, font);
    // A transparent background lets the canvas show between the glyphs; the mode and colour are
    // put back after the call.
    int oldMode = SetBkMode(m_dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(m_dc, colour);
    // The count of -1 makes DrawTextA read up to the terminating zero.
    DrawTextA(m_dc, text, -1, &rect, format);
    SetTextColor(m_dc, oldColour);
    SetBkMode(m_dc, oldMode);
}

void CSkinCanvas::SetPixel(int x, int y, COLORREF colour)
{
    // Writes go straight into the DIB, bypassing GDI; out-of-range points are ignored.
    if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    m_bits[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = ColourToPixel(colour);
}

COLORREF CSkinCanvas::GetPixel(int x, int y) const
{
    if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    // The flush makes the read see GDI drawing done so far.
    GdiFlush();
    return PixelToColour(m_bits[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)]);
}

void CSkinCanvas::Present(HDC target, int x, int y) const
{
    // An invalid canvas presents nothing.
    if (IsValid())
        BitBlt(target, x, y, m_width, m_height, m_dc, 0, 0, SRCCOPY);
}
