/*
 * Owner-draws the detail list in fixed 16-pixel rows: a light violet fill for selected entries, a
 * window-colour fill when an entry loses its selection, and black text, or red when the int its
 * item data points to is non-zero.
 */
#include "skin/skin_list_box.h"

#include "skin/skin_gdi.h"

namespace
{
const COLORREF kSelectedColour = RGB(192, 192, 255);
const COLORREF kFlaggedColour = RGB(255, 0, 0);

void FillItem(HDC dc, const RECT& rect, COLORREF colour)
{
    CBrushHandle brush(CreateSolidBrush(colour));
    FillRect(dc, &rect, brush);
}

BOOL IsFlagged(ULONG_PTR itemData)
{
    // Null item data and LB_ERR count as not flagged and are never dereferenced.
    if (!itemData || itemData == static_cast<ULONG_PTR>(LB_ERR))
        return FALSE;
    return *reinterpret_cast<const int*>(itemData) != 0;
}
}

void CSkinListBox::MeasureItem(LPMEASUREITEMSTRUCT measureItem)
{
    measureItem->itemHeight = ITEM_HEIGHT;
}

void CSkinListBox::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    HDC dc = drawItem->hDC;
    const RECT& rect = drawItem->rcItem;
    // Item -1 comes with an empty list: only the focus rectangle is drawn.
    if (drawItem->itemID == static_cast<UINT>(-1))
    {
        if (drawItem->itemAction & ODA_FOCUS)
            DrawFocusRect(dc, &rect);
        return;
    }
    BOOL selected = (drawItem->itemState & ODS_SELECTED) != 0;
    // A focus-only change of an unselected entry leaves its fill as it is.
    if ((drawItem->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) && selected)
        FillItem(dc, rect, kSelectedColour);
    else if (drawItem->itemAction == ODA_SELECT && !selected)
        FillItem(dc, rect, GetSysColor(COLOR_WINDOW));

    LRESULT length = SendMessage(LB_GETTEXTLEN, drawItem->itemID);
    // A text of 1024 bytes or more would not fit with its terminator, so the row gets no text.
    if (length == LB_ERR || length >= TEXT_SIZE)
        return;
    char text[TEXT_SIZE] = {0};
    SendMessage(LB_GETTEXT, drawItem->itemID, reinterpret_cast<LPARAM>(text));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, IsFlagged(drawItem->itemData) ? kFlaggedColour : RGB(0, 0, 0));
    TextOutA(dc, rect.left, rect.top, text, lstrlenA(text));
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}
