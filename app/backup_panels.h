#pragma once
// The Backup Centre windows of the main frame: the two links under the "Backup Centre" header
// and the panel on the right with the list of saved backups. Backup and restore themselves
// belong to the backup code; these windows give them their place and look. A link first
// brings the Backup Centre panel to the front, as its header does, then runs the panel's
// action, then lets go of its hover highlight (the action's dialogs took the pointer away).

#include "app/column_panel.h"
#include "skin/skin_icon_button.h"
#include "skin/skin_link_button.h"
#include "skin/skin_panel.h"

class CNavPanel;

class CBackupLinkPanel : public CColumnPanel
{
public:
    enum { BACKUP_ID = 12289, RESTORE_ID = 12290 };

    BOOL Create(const RECT& rect, CNavPanel* navigation, UINT id, DWORD style);
    BOOL OnCommand(UINT id, UINT code, HWND control) override;

    CSkinLinkButton& BackupButton() { return m_btnBackup; }
    CSkinLinkButton& RestoreButton() { return m_btnRestore; }

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;

private:
    CNavPanel* m_navigation = NULL;
    CSkinLinkButton m_btnBackup{173};
    CSkinLinkButton m_btnRestore{174};
};

class CBackupPanel : public CSkinPanel
{
public:
    CBackupPanel();

    enum { PANEL_BITMAP = 175, LIST_ID = 12545, BACKUP_ID = 32769, RESTORE_ID = 32770 };

    // The two actions (commands 32769 and 32770, and the links of the navigation column).
    // Backup adds the new file to the end of the list; Restore restores the selected one.
    void Backup();
    void Restore();

    BOOL OnCommand(UINT id, UINT code, HWND control) override;
    // Shown again: the journals made meanwhile (by the cleaner component, say) join the list.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    HWND BackupList() const { return m_list; }
    CSkinIconButton& BackupButton() { return m_btnBackup; }
    CSkinIconButton& RestoreButton() { return m_btnRestore; }

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;
    void OnDestroy() override;

private:
    // The program's journal recorded a change: its line appears or gets its new count at once.
    static void OnJournalChanged(void* panel);

    HWND m_list;
    CSkinIconButton m_btnBackup{177};
    CSkinIconButton m_btnRestore{178};
};
