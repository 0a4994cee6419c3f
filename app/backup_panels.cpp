/*
 * Builds the two Backup Centre links of the navigation column and the Backup Centre panel, which
 * holds a list box and two buttons. A link click goes through CNavPanel to bring the panel
 * forward, then calls the same Backup or Restore that the panel's own buttons call, so both routes
 * run one code path. The panel fills its list from the backup folder when it is created. After
 * that, the list stays current through a journal listener, registered in OnCreate and removed in
 * OnDestroy, and through a refresh each time the panel is shown.
 */
#include "app/backup_panels.h"

#include "app/nav_panel.h"
#include "backup/backup_centre.h"
#include "fw/winapp.h"
#include "repair/journal.h"

namespace
{
const RECT kBackupLinkRect = {5, 5, 155, 25};
const RECT kRestoreLinkRect = {5, 25, 155, 45};
const RECT kListRect = {18, 111, 374, 247};
const RECT kBackupRect = {170, 267, 270, 299};
const RECT kRestoreRect = {275, 267, 375, 299};
}

BOOL CBackupLinkPanel::Create(const RECT& rect, CNavPanel* navigation, UINT id, DWORD style)
{
    // Stored before the window exists because the click handler needs it; the navigation panel is
    // also the parent window.
    m_navigation = navigation;
    return CColumnPanel::Create(rect, navigation, id, style);
}

int CBackupLinkPanel::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CColumnPanel::OnCreate(createStruct) == -1)
        return -1;
    m_btnBackup.Create("Backup", kBackupLinkRect, this, BACKUP_ID);
    m_btnRestore.Create("Restore", kRestoreLinkRect, this, RESTORE_ID);
    return 0;
}

BOOL CBackupLinkPanel::OnCommand(UINT id, UINT code, HWND control)
{
    if ((id == BACKUP_ID || id == RESTORE_ID) && code == BN_CLICKED)
    {
        // Without a navigation panel a click does nothing but clear the link's hover highlight.
        if (m_navigation)
        {
            m_navigation->ShowBackupPanel();
            CBackupPanel& panel = m_navigation->BackupPanel();
            if (id == BACKUP_ID)
                panel.Backup();
            else
                panel.Restore();
        }
        (id == BACKUP_ID ? m_btnBackup : m_btnRestore).ClearHover();
        return TRUE;
    }
    return CColumnPanel::OnCommand(id, code, control);
}

CBackupPanel::CBackupPanel() : CSkinPanel(PANEL_BITMAP), m_list(NULL)
{
}

int CBackupPanel::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CSkinPanel::OnCreate(createStruct) == -1)
        return -1;
    m_list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY,
                             kListRect.left, kListRect.top, kListRect.right - kListRect.left,
                             kListRect.bottom - kListRect.top, m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(LIST_ID)), AfxGetInstanceHandle(), NULL);
    // Each button gets its background offset from ChildOffset at its own top-left corner, and
    // SetBackground is called before Create.
    POINT offset = ChildOffset(kBackupRect.left, kBackupRect.top);
    m_btnBackup.SetBackground(130, offset.x, offset.y);
    m_btnBackup.Create("Backup", kBackupRect, this, BACKUP_ID);
    offset = ChildOffset(kRestoreRect.left, kRestoreRect.top);
    m_btnRestore.SetBackground(130, offset.x, offset.y);
    m_btnRestore.Create("Restore", kRestoreRect, this, RESTORE_ID);
    // The list is filled once here; after that, journal changes reach it through the listener
    // registered next.
    ListBackupFolder(m_list);
    SetJournalListener(&CBackupPanel::OnJournalChanged, this);
    return 0;
}

void CBackupPanel::OnDestroy()
{
    // The listener is removed first, so a journal change during or after destruction no longer
    // calls OnJournalChanged with this panel's pointer.
    SetJournalListener(NULL, NULL);
    CSkinPanel::OnDestroy();
}

void CBackupPanel::OnJournalChanged(void* panel)
{
    // The context pointer is the `this` that OnCreate registered; m_list is checked because
    // creating the list box may have failed.
    CBackupPanel* self = static_cast<CBackupPanel*>(panel);
    if (self->m_list)
        RefreshJournalLines(self->m_list);
}

LRESULT CBackupPanel::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // wParam is nonzero only when the window is being shown, so hiding the panel causes no
    // refresh.
    if (msg == WM_SHOWWINDOW && wParam && m_list)
        RefreshJournalLines(m_list);
    return CSkinPanel::WindowProc(msg, wParam, lParam);
}

void CBackupPanel::Backup()
{
    BackupSettings(this, m_list);
}

void CBackupPanel::Restore()
{
    RestoreSelected(this, m_list);
}

BOOL CBackupPanel::OnCommand(UINT id, UINT code, HWND control)
{
    // The same handling as the link panel, under the panel's own button IDs.
    if ((id == BACKUP_ID || id == RESTORE_ID) && code == BN_CLICKED)
    {
        if (id == BACKUP_ID)
            Backup();
        else
            Restore();
        return TRUE;
    }
    return CSkinPanel::OnCommand(id, code, control);
}
