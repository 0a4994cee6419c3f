/*
 * Keeps the label's text in its own buffer, filled from the creation name and again on every
 * WM_SETTEXT, and paints it in bold black over skin bitmap 138. SetLabelText only sets the window
 * text, so the buffer is written by the message handler on the label's own thread.
 */
#include "skin/skin_label.h"

#include "base/textout.h"
#include "skin/skin_gdi.h"

namespace
{
enum { LABEL_BITMAP = 138 };
}

CSkinLabel::CSkinLabel()
{
    m_text[0] = '\0';
    UseDelayedTooltip();
    SetBackground(LABEL_BITMAP, 0, 0);
}

LRESULT CSkinLabel::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE)
    {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const char* name = create->lpszName;
        // A null name or a resource ordinal leaves the text empty.
        CopyText(m_text, sizeof(m_text), name && !IS_INTRESOURCE(name) ? name : "");
    }
    else if (msg == WM_SETTEXT)
    {
        CopyText(m_text, sizeof(m_text), lParam ? reinterpret_cast<const char*>(lParam) : "");
        // The buffer is updated before the base handles the message; the label is then redrawn
        // without erasing.
        LRESULT result = CSkinButtonBase::WindowProc(msg, wParam, lParam);
        Invalidate(FALSE);
        return result;
    }
    return CSkinButtonBase::WindowProc(msg, wParam, lParam);
}

void CSkinLabel::Paint(CSkinCanvas& canvas, UINT)
{
    PaintBackground(canvas);
    RECT textRect = {2, 2, canvas.Width() - 1, canvas.Height() - 2};
    // A path too long for the line keeps its file name; the tooltip shows all of it.
    canvas.Text(m_text, textRect, SkinBoldFont(), RGB(0, 0, 0), DT_LEFT | DT_TOP | DT_SINGLELINE | DT_PATH_ELLIPSIS);
}

void SetLabelText(CSkinLabel& label, const char* text)
{
    label.SetWindowText(text);
}
