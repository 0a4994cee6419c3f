/*
 * Gives each skinned button its shared behaviour. DrawItem paints every owner-draw request on a
 * canvas sized to the item through the kind's Paint, then copies it out in one blit. The mouse
 * handlers keep the hover flag and the capture together, and a private message lets other threads
 * clear both. The tooltip timer runs only for kinds that asked for a delayed tooltip. The hand
 * cursor is loaded at Create only for kinds that asked for one before it.
 */
#include "skin/skin_button.h"

#include "base/textout.h"
#include "skin/skin_gdi.h"

namespace
{
// Private to the skinned buttons: clear the hover highlight (see ClearHover).
const UINT WM_SKIN_CLEARHOVER = WM_USER + 0x0201;
const int kHandCursorId = 106;
}

CSkinButtonBase::CSkinButtonBase()
    : m_backgroundId(0), m_bHover(0), m_bDelayedTooltip(FALSE), m_bWantHandCursor(FALSE),
      m_handCursor(NULL), m_bOwnsHandCursor(FALSE)
{
    m_offset.x = m_offset.y = 0;
    // An empty tooltip text keeps OnTimer from opening a tooltip until SetTooltipText gives one.
    m_tooltipText[0] = '\0';
}

CSkinButtonBase::~CSkinButtonBase()
{
    // Only a cursor copied by LoadHandCursor is owned; the system's shared IDC_HAND is never
    // destroyed here.
    if (m_bOwnsHandCursor && m_handCursor)
        DestroyCursor(m_handCursor);
}

BOOL CSkinButtonBase::Create(const char* text, const RECT& rect, CWnd* parent, UINT id, DWORD style)
{
    // WS_CHILD is added even when a caller's style leaves it out.
    if (!CreateEx(0, "BUTTON", text, style | WS_CHILD, rect, parent, id))
        return FALSE;
    // A kind that calls UseHandCursor after Create never gets the hand cursor.
    if (m_bWantHandCursor)
        LoadHandCursor();
    return TRUE;
}

void CSkinButtonBase::SetBackground(int bitmapId, int offsetX, int offsetY)
{
    m_backgroundId = bitmapId;
    m_offset.x = offsetX;
    m_offset.y = offsetY;
}

void CSkinButtonBase::SetTooltipText(const char* text)
{
    CopyText(m_tooltipText, sizeof(m_tooltipText), text);
}

void CSkinButtonBase::ClearHover()
{
    // Before the window exists there is no highlight or capture to clear.
    if (m_hWnd)
        SendMessage(WM_SKIN_CLEARHOVER);
}

void CSkinButtonBase::PaintBackground(CSkinCanvas& canvas) const
{
    if (m_backgroundId)
        canvas.CopySkin(m_backgroundId, m_offset.x, m_offset.y);
}

void CSkinButtonBase::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    const RECT& item = drawItem->rcItem;
    CSkinCanvas canvas(item.right - item.left, item.bottom - item.top);
    // A zero-sized item or a failed DIB section gives an invalid canvas, and then nothing is
    // drawn.
    if (!canvas.IsValid())
        return;
    Paint(canvas, drawItem->itemState);
    canvas.Present(drawItem->hDC, item.left, item.top);
}

LRESULT CSkinButtonBase::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SKIN_CLEARHOVER)
    {
        EndHover();
        // The capture is released only when this button holds it, so another window's capture is
        // left alone.
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        Invalidate(FALSE);
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CSkinButtonBase::OnMouseMove(UINT flags, POINT point)
{
    // Moves only come here without the capture when the pointer has just entered, so that first
    // move starts the hover.
    if (GetCapture() != m_hWnd)
    {
        StartHover();
    }
    else
    {
        POINT screen = point;
        ClientToScreen(&screen);
        // With the capture, moves arrive even outside the button, so the window under the pointer
        // decides; a window overlapping the button also counts as off it.
        if (WindowFromPoint(screen) != m_hWnd)
        {
            EndHover();
            // While the left button is down the capture stays, so the release still comes here and
            // a press moved off is cancelled.
            if (!(flags & MK_LBUTTON))
                ReleaseCapture();
        }
    }
    CWnd::OnMouseMove(flags, point);
}

void CSkinButtonBase::OnLButtonUp(UINT flags, POINT point)
{
    // The click's handler runs in here and may destroy the button (the close button does).
    HWND self = m_hWnd;
    CWnd::OnLButtonUp(flags, point);
    // The button may have been destroyed by the click's handler, so no member is touched unless
    // the handle still maps to this object. Nothing is needed when there is no hover or the
    // capture is already held.
    if (FromHandlePermanent(self) != this || !m_bHover || GetCapture() == m_hWnd)
        return;
    if (IsPointerOver())
        SetCapture(m_hWnd);
    else
        EndHover();
}

void CSkinButtonBase::StartHover()
{
    m_bHover = 1;
    SetCapture(m_hWnd);
    Invalidate(FALSE);
    // The timer starts only while no tooltip is open, and the tooltip appears on its first tick
    // 500 ms later.
    if (m_bDelayedTooltip && !m_tooltip.m_hWnd)
        SetTimer(TOOLTIP_TIMER, TOOLTIP_DELAY_MS);
}

void CSkinButtonBase::EndHover()
{
    // The repaint is skipped when the flag was already clear.
    if (m_bHover)
    {
        m_bHover = 0;
        Invalidate(FALSE);
    }
    if (m_bDelayedTooltip)
    {
        CloseTooltip();
        KillTimer(TOOLTIP_TIMER);
    }
}

BOOL CSkinButtonBase::IsPointerOver() const
{
    POINT pointer;
    // A failed GetCursorPos counts as not over, as does a child window lying on top of the button.
    return GetCursorPos(&pointer) && WindowFromPoint(pointer) == m_hWnd;
}

void CSkinButtonBase::OnTimer(UINT_PTR timerId)
{
    if (timerId != TOOLTIP_TIMER)
    {
        CWnd::OnTimer(timerId);
        return;
    }
    BOOL over = IsPointerOver();
    // While the tooltip is open and the pointer stays over the button, the timer keeps ticking
    // without doing anything, so a later tick closes the tooltip once the pointer has left.
    if (over && !m_tooltip.m_hWnd && m_tooltipText[0])
    {
        POINT pointer;
        GetCursorPos(&pointer);
        m_tooltip.Open(this, m_tooltipText, pointer);
    }
    else if (!over && m_tooltip.m_hWnd)
    {
        CloseTooltip();
        KillTimer(TOOLTIP_TIMER);
    }
}

void CSkinButtonBase::CloseTooltip()
{
    if (m_tooltip.m_hWnd)
        m_tooltip.DestroyWindow();
}

void CSkinButtonBase::LoadHandCursor()
{
    // The classic hand of the help viewer; systems without it get their own hand.
    char path[MAX_PATH] = {0};
    UINT length = GetWindowsDirectoryA(path, sizeof(path));
    if (length > 0 && length < sizeof(path))
    {
        char helpViewer[MAX_PATH + 32] = {0};
        FormatText(helpViewer, sizeof(helpViewer), "%s\\winhlp32.exe", path);
        // Loaded as a data file, so only its resources are read and none of its code runs.
        HMODULE module = LoadLibraryExA(helpViewer, NULL, LOAD_LIBRARY_AS_DATAFILE);
        if (module)
        {
            HCURSOR found = LoadCursorA(module, MAKEINTRESOURCEA(kHandCursorId));
            if (found)
            {
                // The copy outlives FreeLibrary below; the destructor destroys it.
                m_handCursor = CopyCursor(found);
                m_bOwnsHandCursor = m_handCursor != NULL;
            }
            FreeLibrary(module);
        }
    }
    if (!m_handCursor)
        m_handCursor = LoadCursorA(NULL, IDC_HAND);
}

BOOL CSkinButtonBase::OnSetCursor(HWND windowUnder, UINT hitTest, UINT mouseMessage)
{
    // Kinds without a hand cursor get the base class's cursor handling.
    if (m_handCursor)
    {
        SetCursor(m_handCursor);
        return TRUE;
    }
    return CWnd::OnSetCursor(windowUnder, hitTest, mouseMessage);
}

void CSkinButtonBase::OnDestroy()
{
    // The tooltip and timer go before the window does, so no tick arrives for a destroyed button.
    CloseTooltip();
    KillTimer(TOOLTIP_TIMER);
    CWnd::OnDestroy();
}
