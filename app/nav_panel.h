#pragma once
// CNavPanel: the main frame's only child. It paints the window's picture, lets the user drag
// the window by its top strip and close it, and switches between the two layouts: the
// "Overall Sentrova" layout (category list and Overall Sentrova panel) and the more-functions
// layout (the headers and links of Customizing Cleaner, Backup Centre and Help & Update, with
// the Customizing Cleaner or Backup Centre panel on the right).

#include "app/backup_panels.h"
#include "app/category_list.h"
#include "app/cleaner_panels.h"
#include "app/help_update_panel.h"
#include "app/overall_panel.h"
#include "skin/skin_header.h"
#include "skin/skin_image_button.h"
#include "skin/skin_more_button.h"

class CNavPanel : public CWnd
{
public:
    CNavPanel();

    enum
    {
        WINDOW_BITMAP = 130,
        CLOSE_ID = 1,
        OVERALL_HEADER_ID = 2,
        CLEANER_HEADER_ID = 3,
        HELP_HEADER_ID = 4,
        BACKUP_HEADER_ID = 5,
        MORE_ID = 6,
        CATEGORY_LIST_ID = 7936,
        CLEANER_LINKS_ID = 7937,
        LINK_PANEL_ID = 7938,      // the Backup Centre and the Help & Update links both
        OVERALL_PANEL_ID = 3843,
        RIGHT_PANEL_ID = 3844,     // the Customizing Cleaner and the Backup Centre panels both
        DRAG_STRIP_HEIGHT = 50
    };

    // The frame's view: a visible child with the frame's first pane id, sized by the frame.
    BOOL CreateView(CWnd* frame);

    // The layouts.
    void ToggleLayout();
    BOOL IsOverallLayout() const { return m_overallHeader.IsExpanded(); }
    void ShowCleanerPanel();
    void ShowBackupPanel();

    // Called by the scan worker (through the Overall Sentrova panel).
    void EnableCategoryControls(BOOL enable);
    void EnableMoreButton(BOOL enable);

    // Ends a run before the window closes.
    void PrepareToClose();

    CCategoryList& CategoryList() { return m_categoryList; }
    COverallPanel& OverallPanel() { return m_overallPanel; }
    CSkinImageButton& CloseButton() { return m_btnClose; }
    CSkinHeader& OverallHeader() { return m_overallHeader; }
    CSkinHeader& CleanerHeader() { return m_cleanerHeader; }
    CSkinHeader& BackupHeader() { return m_backupHeader; }
    CSkinHeader& HelpHeader() { return m_helpHeader; }
    CCustCleanerPanel& CleanerLinks() { return m_cleanerLinks; }
    CBackupLinkPanel& BackupLinks() { return m_backupLinks; }
    CHelpUpdatePanel& HelpLinks() { return m_helpLinks; }
    CCleanerListView& CleanerPanel() { return m_cleanerPanel; }
    CBackupPanel& BackupPanel() { return m_backupPanel; }
    CSkinMoreButton& MoreButton() { return m_btnMore; }

    BOOL OnCommand(UINT id, UINT code, HWND control) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    int OnCreate(LPCREATESTRUCTA createStruct) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
    void OnLButtonDown(UINT flags, POINT point) override;

private:
    void CreateHeader(CSkinHeader& header, const char* text, const RECT& rect, UINT id, BOOL visible);
    void ShowRightPanel(CWnd& panel);
    void SetHighlights(BOOL overall, BOOL cleaner, BOOL backup);
    // Where a child at (x, y) of this panel lies in the window's picture.
    POINT PictureOffset(int x, int y) const;

    CSkinImageButton m_btnClose;
    CSkinHeader m_overallHeader;
    CCategoryList m_categoryList;
    CSkinHeader m_cleanerHeader;
    CCustCleanerPanel m_cleanerLinks;
    CSkinHeader m_backupHeader;
    CBackupLinkPanel m_backupLinks;
    CSkinHeader m_helpHeader;
    CHelpUpdatePanel m_helpLinks;
    COverallPanel m_overallPanel;
    CCleanerListView m_cleanerPanel;
    CBackupPanel m_backupPanel;
    CSkinMoreButton m_btnMore;
};
