#pragma once
// The Customizing Cleaner windows of the main frame: the link panel in the navigation column
// and the cleaner list panel on the right. Their actions (submitting the log, loading and
// running cleaners, the about box) belong to the customized cleaner's own code; these windows
// give them their place and look.

#include "app/column_panel.h"
#include "skin/skin_icon_button.h"
#include "skin/skin_link_button.h"
#include "skin/skin_panel.h"

class CCustCleanerPanel : public CColumnPanel
{
public:
    enum { SUBMIT_ID = 8193, LOAD_ID = 8194, ABOUT_ID = 8195 };

    CSkinLinkButton& SubmitButton() { return m_btnSubmit; }
    CSkinLinkButton& LoadButton() { return m_btnLoad; }
    CSkinLinkButton& AboutButton() { return m_btnAbout; }

    BOOL OnCommand(UINT id, UINT code, HWND control) override;

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;

private:
    CSkinLinkButton m_btnSubmit{163};
    CSkinLinkButton m_btnLoad{166};
    CSkinLinkButton m_btnAbout{167};
};

class CCleanerListView : public CSkinPanel
{
public:
    CCleanerListView();

    enum { PANEL_BITMAP = 164, LIST_ID = 28673, PROGRESS_TEXT_ID = 12306, RUN_ID = 28674, ITEM_BITMAP = 165 };

    HWND CleanerList() const { return m_list; }
    HWND ProgressText() const { return m_progressText; }
    CSkinIconButton& RunButton() { return m_btnRun; }

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;

private:
    HWND m_list;
    HWND m_progressText;
    CSkinIconButton m_btnRun{141};
};
