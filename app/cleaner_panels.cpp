/*
 * Builds the Customizing Cleaner links of the navigation column and the cleaner list panel, with
 * its list view, progress edit box and Run button. Loading fills the list view with one item per
 * cleaner id from g_pCleaner and keeps the id in the item's lParam. Run reads that id back from
 * the selected item and hands it to the component, with CleanerProgress as the callback. The
 * static s_progressTarget routes each callback message to the panel that started the run, and
 * OnDestroy clears it so no message reaches a destroyed panel.
 */
#include "app/cleaner_panels.h"

#include <commctrl.h>
#include <string.h>

#include "app/globals.h"
#include "app/nav_panel.h"
#include "base/handles.h"
#include "cleaner/ICustomizedCleaner.h"
#include "cleaner/about_dialog.h"
#include "cleaner/installation_id.h"
#include "cleaner/submit_request.h"
#include "fw/winapp.h"

namespace
{
enum { LINK_LEFT = 5, LINK_TOP = 5, LINK_WIDTH = 150, LINK_HEIGHT = 20 };

RECT LinkRect(int index)
{
    // Links are LINK_HEIGHT apart: index 0 spans y 5–25, index 1 spans 25–45, and index 2 spans
    // 45–65.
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

BOOL CCustCleanerPanel::Create(const RECT& rect, CNavPanel* navigation, UINT id, DWORD style)
{
    // Stored before the window exists because OnLoadCleaners needs it; the navigation panel is
    // also the parent window.
    m_navigation = navigation;
    return CColumnPanel::Create(rect, navigation, id, style);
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
    // Each link is handled only on BN_CLICKED; any other command or notification goes to the base
    // class.
    if (id == SUBMIT_ID && code == BN_CLICKED)
    {
        SubmitRequest(this, &m_btnSubmit);
        return TRUE;
    }
    if (code == BN_CLICKED && id == LOAD_ID)
    {
        OnLoadCleaners();
        return TRUE;
    }
    if (code == BN_CLICKED && id == ABOUT_ID)
    {
        OnAboutCleaner();
        return TRUE;
    }
    return CColumnPanel::OnCommand(id, code, control);
}

void CCustCleanerPanel::OnLoadCleaners()
{
    if (m_navigation)
    {
        m_navigation->ShowCleanerPanel();
        m_navigation->CleanerPanel().LoadCleaners();
    }
    // A message box may have taken the pointer away while the link was lit.
    m_btnLoad.ClearHover();
}

void CCustCleanerPanel::OnAboutCleaner()
{
    CAboutCleanerDlg dialog(this);
    dialog.DoModal();
    m_btnAbout.ClearHover();
}

CCleanerListView* CCleanerListView::s_progressTarget = NULL;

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
        // The bitmap becomes image 0, the image every list item uses. ImageList_Add copies it, so
        // the bitmap is deleted right after.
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
    // The edit box uses the main window's font; FALSE skips an immediate redraw.
    if (m_progressText && mainWindow && mainWindow->m_hWnd)
        ::SendMessageA(m_progressText, WM_SETFONT, ::SendMessageA(mainWindow->m_hWnd, WM_GETFONT, 0, 0), FALSE);

    POINT offset = ChildOffset(kRunRect.left, kRunRect.top);
    m_btnRun.SetBackground(130, offset.x, offset.y);
    m_btnRun.Create("Run", kRunRect, this, RUN_ID);
    return 0;
}

void CCleanerListView::OnDestroy()
{
    // The target is cleared only when it is this panel, so a target set by another panel stays.
    if (s_progressTarget == this)
        s_progressTarget = NULL;
    CSkinPanel::OnDestroy();
}

BOOL CCleanerListView::OnCommand(UINT id, UINT code, HWND control)
{
    if (id == RUN_ID && code == BN_CLICKED)
    {
        RunSelectedCleaner();
        return TRUE;
    }
    return CSkinPanel::OnCommand(id, code, control);
}

void CCleanerListView::LoadCleaners()
{
    ListView_DeleteAllItems(m_list);
    char installation[INSTALLATION_ID_SIZE] = {0};
    GetInstallationId(installation, sizeof(installation));
    LONG count = 0;
    // Without a component, count stays 0 and the prompt is shown, so every g_pCleaner use below
    // runs only when it is set.
    if (g_pCleaner)
        g_pCleaner->GetCleanerCount(installation, &count);
    if (count <= 0)
    {
        ::MessageBoxA(GetAncestor(m_hWnd, GA_ROOT), "Currently you don't have any customized cleaner", "Prompt", MB_OK);
        return;
    }
    CHeapBlock space(static_cast<SIZE_T>(count) * sizeof(LONG));
    LONG* ids = space.As<LONG>();
    if (!ids)
        return;
    g_pCleaner->GetCleanerIds(installation, &count, ids);
    for (LONG i = 0; i < count; ++i)
    {
        char name[CLEANER_NAME_SIZE];
        // The buffer is zeroed and its last byte forced to zero, so the text given to the list
        // view ends within CLEANER_NAME_SIZE bytes.
        memset(name, 0, sizeof(name));
        g_pCleaner->GetCleanerName(ids[i], name);
        name[CLEANER_NAME_SIZE - 1] = '\0';
        LVITEMA item;
        memset(&item, 0, sizeof(item));
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        item.pszText = name;
        item.iImage = 0;
        // The cleaner id travels in lParam; RunSelectedCleaner reads it back from the selected
        // item.
        item.lParam = ids[i];
        ::SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void CCleanerListView::RunSelectedCleaner()
{
    // The target is set before the selection check, so even a click with nothing selected points
    // progress at this panel.
    s_progressTarget = this;
    int selected = ListView_GetNextItem(m_list, -1, LVNI_SELECTED);
    if (selected < 0 || !g_pCleaner)
        return;
    LVITEMA item;
    memset(&item, 0, sizeof(item));
    item.mask = LVIF_PARAM;
    item.iItem = selected;
    // Only lParam is requested; if the read fails, the function returns before the component is
    // called.
    if (!::SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return;
    g_pCleaner->RunCleaner(static_cast<LONG>(item.lParam), CleanerProgress);
    // The run kept the window busy: the button may still show the pointer that has gone.
    m_btnRun.ClearHover();
}

void CCleanerListView::AppendProgress(const char* message)
{
    if (!m_progressText || !message)
        return;
    int oldLength = ::GetWindowTextLengthA(m_progressText);
    size_t messageLength = strlen(message);
    // Room for the old text, "\r\n", the message and its terminating zero: an old length of 10 and
    // a message of 5 give 18 bytes.
    CHeapBlock space(static_cast<SIZE_T>(oldLength) + messageLength + 3);
    char* text = space.As<char>();
    if (!text)
        return;
    // The return value is the count actually copied, and it decides where the separator goes.
    int length = oldLength > 0 ? ::GetWindowTextA(m_progressText, text, oldLength + 1) : 0;
    // An empty box gets no leading line break, so the first message starts on the first line.
    if (length > 0)
    {
        memcpy(text + length, "\r\n", 2);
        length += 2;
    }
    memcpy(text + length, message, messageLength + 1);
    ::SetWindowTextA(m_progressText, text);
    // The length is read again after setting the text; the caret goes to the end and is scrolled
    // into view.
    int end = ::GetWindowTextLengthA(m_progressText);
    ::SendMessageA(m_progressText, EM_SETSEL, end, end);
    ::SendMessageA(m_progressText, EM_SCROLLCARET, 0, 0);
    // The run holds the user interface thread: show each message as it comes.
    ::UpdateWindow(m_progressText);
}

int CCleanerListView::CleanerProgress(const char* message)
{
    if (s_progressTarget)
        s_progressTarget->AppendProgress(message);
    return 0;
}
