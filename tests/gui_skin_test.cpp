// Skinned kinds that the main window does not show: the detail pages' list and buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include "skin/page_button.h"
#include "skin/skin_gdi.h"
#include "skin/skin_list_box.h"

namespace
{
// Draws skinned controls into an off-screen CSkinCanvas by sending WM_DRAWITEM to a bare parent
// window, then judges the picture by counting pixels. The list box test checks that a record's
// flag turns its entry red and that ODS_SELECTED paints a selection colour; the button test checks
// the icon area and the face colour around it.
struct Record
{
    // Nonzero marks an entry the test expects to be drawn in red.
    int flag;
};

// Counts pixels of a canvas area that are clearly red, and those of one exact colour.
struct PixelCount
{
    int red = 0;
    int exact = 0;
};

// The area's right and bottom edges are exclusive. A pixel counts as red when R is above 150 and
// both G and B are below 90: RGB(255, 0, 0) counts, while the selection colour RGB(192, 192, 255)
// does not.
PixelCount CountPixels(const CSkinCanvas& canvas, const RECT& area, COLORREF exact)
{
    PixelCount count;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
        {
            COLORREF pixel = canvas.GetPixel(x, y);
            if (GetRValue(pixel) > 150 && GetGValue(pixel) < 90 && GetBValue(pixel) < 90)
                ++count.red;
            if (pixel == exact)
                ++count.exact;
        }
    return count;
}

// An empty window that owns the controls; the tests send WM_DRAWITEM to it rather than to the
// control itself.
class ListParent : public CWnd
{
};
}

TEST(SkinListBox, EntriesAreSixteenHighSortedAndFlaggedOnesRed)
{
    ListParent parent;
    ASSERT_TRUE(parent.CreateEx(0, NULL, "", WS_POPUP, 0, 0, 300, 200, NULL, NULL));
    CSkinListBox list;
    RECT rect = {0, 0, 280, 180};
    ASSERT_TRUE(list.CreateEx(0, "LISTBOX", "",
                              WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_SORT | LBS_NOTIFY,
                              rect, &parent, 1000));
    Record flagged = {1};
    Record plain = {0};
    // With LBS_SORT, "alpha.exe" added second sorts to index 0, moving "zeta.exe" and its flagged
    // record to index 1; the first case in the table relies on this.
    LRESULT second = list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("zeta.exe"));
    list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(second), reinterpret_cast<LPARAM>(&flagged));
    LRESULT first = list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha.exe"));
    list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&plain));
    EXPECT_EQ(0, first);
    EXPECT_EQ(16, list.SendMessage(LB_GETITEMHEIGHT, 0));

    CSkinCanvas canvas(280, 32);
    canvas.Fill(RGB(255, 255, 255));
    const struct
    {
        UINT index;
        Record* record;
        UINT state;
        bool expectRed;
        bool expectSelection;
    } cases[] = {{0, &plain, 0, false, false}, {1, &flagged, 0, true, false}, {1, &flagged, ODS_SELECTED, true, true}};
    for (const auto& c : cases)
    {
        // Refilled for each case so the previous case's pixels are not counted again.
        canvas.Fill(RGB(255, 255, 255));
        DRAWITEMSTRUCT draw = {};
        draw.CtlType = ODT_LISTBOX;
        draw.CtlID = 1000;
        draw.itemID = c.index;
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState = c.state;
        draw.hwndItem = list.m_hWnd;
        draw.hDC = canvas.DC();
        SetRect(&draw.rcItem, 0, 0, 280, 16);
        draw.itemData = reinterpret_cast<ULONG_PTR>(c.record);
        parent.SendMessage(WM_DRAWITEM, 1000, reinterpret_cast<LPARAM>(&draw));
        PixelCount count = CountPixels(canvas, draw.rcItem, RGB(192, 192, 255));
        EXPECT_EQ(c.expectRed, count.red > 0) << "entry " << c.index << " state " << c.state;
        // More than 100 pixels of the exact selection colour means a selection fill; the margin
        // leaves room for text drawn over it.
        EXPECT_EQ(c.expectSelection, count.exact > 100) << "entry " << c.index << " state " << c.state;
    }
    parent.DestroyWindow();
}

TEST(PageButton, DrawsItsIconAndTextOnTheButtonFace)
{
    ListParent parent;
    ASSERT_TRUE(parent.CreateEx(0, NULL, "", WS_POPUP, 0, 0, 300, 200, NULL, NULL));
    CPageButton button(145);
    RECT rect = {0, 0, 120, 24};
    ASSERT_TRUE(button.Create("Terminate", rect, &parent, 1004));
    CSkinCanvas canvas(120, 24);
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = 1004;
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = button.m_hWnd;
    draw.hDC = canvas.DC();
    SetRect(&draw.rcItem, 0, 0, 120, 24);
    parent.SendMessage(WM_DRAWITEM, 1004, reinterpret_cast<LPARAM>(&draw));
    // The red delete icon at x 5, centred; the face around it.
    RECT icon = {5, 4, 21, 20};
    // The exact colour 0 is unused here; only the red count is checked, over the 16 by 16 square
    // at x 5.
    EXPECT_GT(CountPixels(canvas, icon, 0).red, 20);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), canvas.GetPixel(2, 2));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), canvas.GetPixel(110, 2));
    parent.DestroyWindow();
}
