/*
 * Builds the navigation panel's children at fixed client positions and switches between two
 * layouts. Expanded shows the category list, the overall right panel and the More button.
 * Collapsed hides those and shows the cleaner, backup and help headers with their links, plus the
 * cleaner panel. The overall header stays in both layouts, and its expanded flag records which
 * layout is current. Skinned controls are given their offset in the window's picture.
 */
#include "app/nav_panel.h"

#include "skin/skin_gdi.h"

namespace
{
const RECT kCloseRect = {555, 8, 585, 38};
const RECT kOverallHeaderRect = {8, 60, 178, 80};
const RECT kCategoryListRect = {11, 80, 176, 375};
// These rows overlap the category list's rectangle; only one layout is visible at a time.
const RECT kCleanerHeaderRect = {8, 90, 178, 110};
const RECT kCleanerLinksRect = {11, 110, 176, 180};
const RECT kBackupHeaderRect = {8, 190, 178, 210};
const RECT kBackupLinksRect = {11, 210, 176, 260};
const RECT kHelpHeaderRect = {8, 270, 178, 290};
const RECT kHelpLinksRect = {11, 290, 176, 360};
const RECT kRightPanelRect = {190, 60, 580, 380};
const RECT kMoreRect = {20, 378, 120, 398};

const DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;
const DWORD kHiddenChild = WS_CHILD;
}

CNavPanel::CNavPanel() : m_btnClose(132, 133)
{
}

BOOL CNavPanel::CreateView(CWnd* frame)
{
    RECT empty = {0, 0, 0, 0};
    return CreateEx(0, NULL, "", WS_CHILD | WS_VISIBLE | WS_BORDER, empty, frame, AFX_IDW_PANE_FIRST);
}

BOOL CNavPanel::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!CWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style &= ~WS_BORDER;
    // Children paint their own part of the picture: keep the panel from painting under them.
    cs.style |= WS_CLIPCHILDREN;
    cs.lpszClass = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, LoadCursorA(NULL, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return cs.lpszClass != NULL;
}

POINT CNavPanel::PictureOffset(int x, int y) const
{
    // Converts client coordinates to picture coordinates by adding the dialog-frame border that
    // lies between the window's corner and this panel. Example: with a 3-pixel frame, the close
    // button at (555, 8) paints from (558, 11) of the picture.
    POINT offset = {x + GetSystemMetrics(SM_CXDLGFRAME), y + GetSystemMetrics(SM_CYDLGFRAME)};
    return offset;
}

void CNavPanel::CreateHeader(CSkinHeader& header, const char* text, const RECT& rect, UINT id, BOOL visible)
{
    POINT offset = PictureOffset(rect.left, rect.top);
    header.SetBackground(WINDOW_BITMAP, offset.x, offset.y);
    header.Create(text, rect, this, id, (visible ? kVisibleChild : kHiddenChild) | BS_OWNERDRAW);
}

int CNavPanel::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CWnd::OnCreate(createStruct) == -1)
        return -1;

    POINT offset = PictureOffset(kCloseRect.left, kCloseRect.top);
    m_btnClose.SetBackground(WINDOW_BITMAP, offset.x, offset.y);
    m_btnClose.Create("", kCloseRect, this, CLOSE_ID);

    // Starts expanded to match the visibility flags given below; ToggleLayout flips from this
    // state.
    m_overallHeader.SetExpanded(TRUE);
    CreateHeader(m_overallHeader, "Overall Sentrova", kOverallHeaderRect, OVERALL_HEADER_ID, TRUE);
    m_categoryList.Create(kCategoryListRect, this, CATEGORY_LIST_ID, kVisibleChild);
    CreateHeader(m_cleanerHeader, "Customizing Cleaner", kCleanerHeaderRect, CLEANER_HEADER_ID, FALSE);
    m_cleanerLinks.Create(kCleanerLinksRect, this, CLEANER_LINKS_ID, kHiddenChild);
    CreateHeader(m_backupHeader, "Backup Centre", kBackupHeaderRect, BACKUP_HEADER_ID, FALSE);
    // Both link panels, and below both hidden right panels, share an id, so no handler here can
    // tell them apart by id.
    m_backupLinks.Create(kBackupLinksRect, this, LINK_PANEL_ID, kHiddenChild);
    CreateHeader(m_helpHeader, "Help && Update", kHelpHeaderRect, HELP_HEADER_ID, FALSE);
    m_helpLinks.Create(kHelpLinksRect, this, LINK_PANEL_ID, kHiddenChild);

    POINT panelOffset = PictureOffset(kRightPanelRect.left, kRightPanelRect.top);
    // All three right panels share one rectangle, so one picture offset serves them all; it is set
    // before any of them is created.
    CSkinPanel::SetSharedOffset(panelOffset.x, panelOffset.y);
    m_overallPanel.Create(kRightPanelRect, this, OVERALL_PANEL_ID);
    m_cleanerPanel.Create(kRightPanelRect, this, RIGHT_PANEL_ID, kHiddenChild | WS_CLIPCHILDREN);
    m_backupPanel.Create(kRightPanelRect, this, RIGHT_PANEL_ID, kHiddenChild | WS_CLIPCHILDREN);

    offset = PictureOffset(kMoreRect.left, kMoreRect.top);
    m_btnMore.SetBackground(WINDOW_BITMAP, offset.x, offset.y);
    m_btnMore.SetTooltipText("View More Functions");
    m_btnMore.Create("More ... ", kMoreRect, this, MORE_ID);
    return 0;
}

void CNavPanel::OnPaint()
{
    CPaintDC dc(m_hWnd);
    RECT client;
    GetClientRect(&client);
    // The picture is read from the dialog-frame offset, the same shift PictureOffset applies, so
    // it lines up with the border the frame paints from that bitmap.
    CSkinCanvas canvas(client.right, client.bottom);
    canvas.CopySkin(WINDOW_BITMAP, GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME));
    canvas.Present(dc.Get(), 0, 0);
}

void CNavPanel::OnLButtonDown(UINT flags, POINT point)
{
    // A press in the top rows is passed to the frame as a caption press, so dragging there moves
    // the whole window; y = 0 itself is excluded.
    if (point.y > 0 && point.y < DRAG_STRIP_HEIGHT)
    {
        POINT screen = point;
        ClientToScreen(&screen);
        ::SendMessageA(::GetParent(m_hWnd), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
        return;
    }
    CWnd::OnLButtonDown(flags, point);
}

BOOL CNavPanel::OnCommand(UINT id, UINT code, HWND control)
{
    switch (id)
    {
    case CLOSE_ID:
        if (code != BN_CLICKED)
            break;
        ::SendMessageA(::GetParent(m_hWnd), WM_CLOSE, 0, 0);
        return TRUE;
    case OVERALL_HEADER_ID:
        // A single click toggles only when it landed on the header's sign, while a double click
        // anywhere toggles; both are reported as handled even without a toggle.
        if (code == BN_DOUBLECLICKED || (code == BN_CLICKED && m_overallHeader.WasPressOnSign()))
            ToggleLayout();
        return code == BN_CLICKED || code == BN_DOUBLECLICKED;
    case CLEANER_HEADER_ID:
        if (code != BN_CLICKED)
            break;
        ShowCleanerPanel();
        return TRUE;
    case BACKUP_HEADER_ID:
        if (code != BN_CLICKED)
            break;
        ShowBackupPanel();
        return TRUE;
    case MORE_ID:
        if (code != BN_CLICKED)
            break;
        // Cleared before hiding, since the button disappears from under the pointer.
        m_btnMore.ClearHover();
        m_btnMore.ShowWindow(SW_HIDE);
        ToggleLayout();
        return TRUE;
    }
    // Unhandled ids and notifications go to the base; CMainFrame sends commands here first and
    // falls back when this returns FALSE.
    return CWnd::OnCommand(id, code, control);
}

void CNavPanel::SetHighlights(BOOL overall, BOOL cleaner, BOOL backup)
{
    m_overallHeader.SetHighlighted(overall);
    m_cleanerHeader.SetHighlighted(cleaner);
    m_backupHeader.SetHighlighted(backup);
}

void CNavPanel::ToggleLayout()
{
    m_overallHeader.SetExpanded(!m_overallHeader.IsExpanded());
    if (m_overallHeader.IsExpanded())
    {
        m_overallHeader.SetHighlighted(TRUE);
        m_cleanerHeader.SetHighlighted(FALSE);
        CWnd* hidden[] = {&m_cleanerHeader, &m_cleanerLinks, &m_cleanerPanel, &m_backupHeader,
                          &m_backupLinks,   &m_backupPanel,  &m_helpHeader,   &m_helpLinks};
        for (CWnd* window : hidden)
            window->ShowWindow(SW_HIDE);
        m_categoryList.ShowWindow(SW_SHOW);
        m_overallPanel.ShowWindow(SW_SHOW);
        m_btnMore.ShowWindow(SW_SHOW);
    }
    else
    {
        // Collapsing puts the cleaner panel on the right, not the backup panel, and highlights the
        // cleaner header.
        SetHighlights(FALSE, TRUE, FALSE);
        m_categoryList.ShowWindow(SW_HIDE);
        m_overallPanel.ShowWindow(SW_HIDE);
        CWnd* shown[] = {&m_cleanerHeader, &m_cleanerLinks, &m_cleanerPanel, &m_backupHeader, &m_backupLinks};
        for (CWnd* window : shown)
            window->ShowWindow(SW_SHOW);
        m_backupPanel.ShowWindow(SW_HIDE);
        m_helpHeader.ShowWindow(SW_SHOW);
        m_helpLinks.ShowWindow(SW_SHOW);
        m_btnMore.ShowWindow(SW_HIDE);
    }
    m_overallHeader.Invalidate(FALSE);
}

void CNavPanel::ShowRightPanel(CWnd& panel)
{
    // Each right panel is set explicitly, so only the given one is left visible.
    m_overallPanel.ShowWindow(&panel == &m_overallPanel ? SW_SHOW : SW_HIDE);
    m_cleanerPanel.ShowWindow(&panel == &m_cleanerPanel ? SW_SHOW : SW_HIDE);
    m_backupPanel.ShowWindow(&panel == &m_backupPanel ? SW_SHOW : SW_HIDE);
}

void CNavPanel::ShowCleanerPanel()
{
    SetHighlights(FALSE, TRUE, FALSE);
    ShowRightPanel(m_cleanerPanel);
}

void CNavPanel::ShowBackupPanel()
{
    SetHighlights(FALSE, FALSE, TRUE);
    ShowRightPanel(m_backupPanel);
}

void CNavPanel::EnableCategoryControls(BOOL enable)
{
    m_categoryList.EnableWindow(enable);
    m_overallHeader.EnableWindow(enable);
}

void CNavPanel::EnableMoreButton(BOOL enable)
{
    m_btnMore.EnableWindow(enable);
}

void CNavPanel::PrepareToClose()
{
    // Before the overall panel's window exists there is no run to stop; otherwise its run is
    // stopped and waited for before the frame destroys the children.
    if (m_overallPanel.m_hWnd)
        m_overallPanel.StopRunAndWait();
}
