#pragma once
// Drawing pieces every skinned control uses: the skin bitmaps of the resources, a 32-bit canvas
// that a control composes its picture on before it copies it to the screen in one go, the
// shared fonts, and RAII owners for GDI objects and device contexts (every paint handler takes
// its DC from CPaintDC, the non-client painting from CWindowDC).

#include <windows.h>

// The skin bitmap with this resource id, loaded once and kept for the life of the process;
// NULL when the resources have no such bitmap.
HBITMAP SkinBitmap(int bitmapId);
// Width and height of a skin bitmap; 0, 0 when it is missing.
SIZE SkinBitmapSize(int bitmapId);

// A font with the look all skinned text shares (Arial, ANSI, stroke precision, draft quality,
// variable pitch, Swiss family).
HFONT CreateSkinFont(int height, int weight);

// What the main window offers the skinned controls: the two fonts it creates for them.
class ISkinFonts
{
public:
    virtual ~ISkinFonts() {}
    virtual HFONT NormalFont() const = 0;
    virtual HFONT BoldFont() const = 0;
};

// The shared fonts of the application's main window; the system's GUI font while there is no
// main window that offers them (a control made on its own, as in tests).
HFONT SkinNormalFont();
HFONT SkinBoldFont();

// Owns one GDI object (font, brush, pen, region, bitmap) and deletes it.
template <class T>
class CGdiHandle
{
public:
    CGdiHandle() : m_h(NULL) {}
    explicit CGdiHandle(T h) : m_h(h) {}
    ~CGdiHandle() { Reset(); }
    CGdiHandle(const CGdiHandle&) = delete;
    CGdiHandle& operator=(const CGdiHandle&) = delete;

    T Get() const { return m_h; }
    operator T() const { return m_h; }
    void Reset(T h = NULL)
    {
        if (m_h)
            DeleteObject(m_h);
        m_h = h;
    }
    T Detach()
    {
        T h = m_h;
        m_h = NULL;
        return h;
    }

private:
    T m_h;
};

typedef CGdiHandle<HFONT> CFontHandle;
typedef CGdiHandle<HRGN> CRegionHandle;
typedef CGdiHandle<HBRUSH> CBrushHandle;

// Selects an object into a device context for the life of this object.
class CSelectObject
{
public:
    CSelectObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(object ? SelectObject(dc, object) : NULL) {}
    ~CSelectObject()
    {
        if (m_old)
            SelectObject(m_dc, m_old);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// The device context of a WM_PAINT handler: BeginPaint in the constructor, EndPaint in the
// destructor, so that no way out of the handler leaves the painting unended.
class CPaintDC
{
public:
    explicit CPaintDC(HWND window) : m_window(window), m_paint(), m_dc(BeginPaint(window, &m_paint)) {}
    ~CPaintDC()
    {
        if (m_dc)
            EndPaint(m_window, &m_paint);
    }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC Get() const { return m_dc; }
    bool IsValid() const { return m_dc != NULL; }
    const PAINTSTRUCT& Paint() const { return m_paint; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint;
    HDC m_dc;
};

// The device context of a whole window, its non-client area included (GetWindowDC), released
// by the destructor.
class CWindowDC
{
public:
    explicit CWindowDC(HWND window) : m_window(window), m_dc(GetWindowDC(window)) {}
    ~CWindowDC()
    {
        if (m_dc)
            ReleaseDC(m_window, m_dc);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;

    HDC Get() const { return m_dc; }
    bool IsValid() const { return m_dc != NULL; }

private:
    HWND m_window;
    HDC m_dc;
};

// A memory device context with a bitmap selected into it.
class CBitmapDC
{
public:
    explicit CBitmapDC(HBITMAP bitmap);
    ~CBitmapDC();
    CBitmapDC(const CBitmapDC&) = delete;
    CBitmapDC& operator=(const CBitmapDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// The 32-bit pixels of a bitmap, top row first (BGRA in memory; COLORREF's order is RGB).
class CBitmapPixels
{
public:
    explicit CBitmapPixels(HBITMAP bitmap);
    ~CBitmapPixels();
    CBitmapPixels(const CBitmapPixels&) = delete;
    CBitmapPixels& operator=(const CBitmapPixels&) = delete;

    bool IsValid() const { return m_pixels != NULL; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const;

private:
    int m_width;
    int m_height;
    DWORD* m_pixels;
};

// A picture being composed, of one control's size: a top-down 32-bit DIB section with its own
// device context. Draw into it with GDI through DC() or pixel by pixel, then Present it.
class CSkinCanvas
{
public:
    CSkinCanvas(int width, int height);
    ~CSkinCanvas();
    CSkinCanvas(const CSkinCanvas&) = delete;
    CSkinCanvas& operator=(const CSkinCanvas&) = delete;

    bool IsValid() const { return m_bits != NULL; }
    HDC DC() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The part of a skin bitmap that starts at (sourceX, sourceY), over the whole canvas.
    void CopySkin(int bitmapId, int sourceX, int sourceY);
    void Fill(COLORREF colour);
    void FillRect(const RECT& rect, COLORREF colour);
    // Pastes an image at (x, y), leaving out the pixels whose every channel is within
    // `tolerance` of `transparent` (CLR_INVALID: none); `percent` scales the colours of the pasted pixels.
    void Paste(int bitmapId, int x, int y, COLORREF transparent, int tolerance = 0, int percent = 100);
    // Like Paste, from the part (sourceX, sourceY, width, height) of the image.
    void PastePart(int bitmapId, int x, int y, int sourceX, int sourceY, int width, int height,
                   COLORREF transparent, int tolerance = 0, int percent = 100);
    // A one-pixel frame: top and left in `topLeft`, bottom and right in `bottomRight`.
    void Frame(const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
    // Text with the system's text drawing (prefix processing shows "&&" as "&"), transparent.
    void Text(const char* text, RECT rect, HFONT font, COLORREF colour, UINT format);
    void SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;

    // Copies the picture to (x, y) of a device context.
    void Present(HDC target, int x, int y) const;

private:
    int m_width;
    int m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    DWORD* m_bits;
};
