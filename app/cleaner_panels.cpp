#include "app/cleaner_panels.h"

#include <commctrl.h>

#include "cleaner/submit_request.h"
#include "fw/winapp.h"

namespace
{
enum { LINK_LEFT = 5, LINK_TOP = 5, LINK_WIDTH = 150, LINK_HEIGHT = 20 };

RECT LinkRect(int index)
{
    RECT rect = {LINK_LEFT, LINK_TOP + LINK_HEIGHT * index, LINK_LEFT + LINK_WIDTH, LINK_TOP + LINK_HEIGHT * (index + 1)};
    return rect;
}

const RECT kListRect = {20, 114, 375, 192};
const RECT kProgressTextRect = {17, 198, 378, 278};
const RECT kRunRect = {277, 287, 377, 319};

HWND CreateChild(DWORD exStyle, const char* className, DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CreateWindowExA(exStyle, className, "", style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                           AfxGetInstanceHandle(), NULL);
}
}

int CCustCleanerPanel::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CColumnPanel::OnCreate(createStruct) == -1)
        return -1;
    m_btnSubmit.Create("Submit  Request", LinkRect(0), this, SUBMIT_ID);
    m_btnLoad.Create("Load Cust Cleaner", LinkRect(1), this, LOAD_ID);
    m_btnAbout.Create("About Cust Cleaner", LinkRect(2), this, ABOUT_ID);
    return 0;
}

BOOL CCustCleanerPanel::OnCommand(UINT id, UINT code, HWND control)
{
    if (id == SUBMIT_ID && code == BN_CLICKED)
    {
        SubmitRequest(this, &m_btnSubmit);
        return TRUE;
    }
    return CColumnPanel::OnCommand(id, code, control);
}

CCleanerListView::CCleanerListView() : CSkinPanel(PANEL_BITMAP), m_list(NULL), m_progressText(NULL)
{
}

int CCleanerListView::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CSkinPanel::OnCreate(createStruct) == -1)
        return -1;
    m_list = CreateChild(0, WC_LISTVIEWA,
                         WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                         kListRect, m_hWnd, LIST_ID);
    if (m_list)
    {
        // The list view owns its normal image list and destroys it with itself.
        HIMAGELIST images = ImageList_Create(32, 32, ILC_COLOR16, 10, 10);
        HBITMAP item = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(ITEM_BITMAP));
        if (images && item)
            ImageList_Add(images, item, NULL);
        if (item)
            DeleteObject(item);
        if (images)
            ListView_SetImageList(m_list, images, LVSIL_NORMAL);
    }
    m_progressText = CreateChild(0, "EDIT", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                                 kProgressTextRect, m_hWnd, PROGRESS_TEXT_ID);
    CWnd* mainWindow = AfxGetMainWnd();
    if (m_progressText && mainWindow && mainWindow->m_hWnd)
        ::SendMessageA(m_progressText, WM_SETFONT, ::SendMessageA(mainWindow->m_hWnd, WM_GETFONT, 0, 0), FALSE);

    POINT offset = ChildOffset(kRunRect.left, kRunRect.top);
    m_btnRun.SetBackground(130, offset.x, offset.y);
    m_btnRun.Create("Run", kRunRect, this, RUN_ID);
    return 0;
}
