#pragma once
// The Customizing Cleaner windows of the main frame: the link panel in the navigation column
// and the cleaner list panel on the right. Their actions (submitting the log, loading and
// running cleaners, the about box) belong to the customized cleaner's own code; these windows
// give them their place and look.
//
// Load Cust Cleaner fills the list from the customized cleaner component (g_pCleaner); Run runs
// the selected cleaner through it on the user interface thread, which waits until the cleaner is
// done, while the component's messages come in one by one through CleanerProgress and add up in
// the progress box (they are never cleared between runs).

#include "app/column_panel.h"
#include "skin/skin_icon_button.h"
#include "skin/skin_link_button.h"
#include "skin/skin_panel.h"

class CNavPanel;

class CCustCleanerPanel : public CColumnPanel
{
public:
    enum { SUBMIT_ID = 8193, LOAD_ID = 8194, ABOUT_ID = 8195 };

    // The links act on the Customizing Cleaner panel of this navigation panel.
    BOOL Create(const RECT& rect, CNavPanel* navigation, UINT id, DWORD style);
    BOOL OnCommand(UINT id, UINT code, HWND control) override;

    CSkinLinkButton& SubmitButton() { return m_btnSubmit; }
    CSkinLinkButton& LoadButton() { return m_btnLoad; }
    CSkinLinkButton& AboutButton() { return m_btnAbout; }

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;

private:
    // Load Cust Cleaner (8194): brings the cleaner list to the front and fills it.
    void OnLoadCleaners();
    // About Cust Cleaner (8195): the about dialog, modal.
    void OnAboutCleaner();

    CNavPanel* m_navigation = NULL;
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

    // Empties the list and fills it with the cleaners the component has for this installation;
    // says so in a "Prompt" message when there is none.
    void LoadCleaners();
    // Run (28674): makes this panel the progress target and runs the selected cleaner; nothing
    // without a selection.
    void RunSelectedCleaner();
    // Adds a message to the progress box on its own line and scrolls it into view.
    void AppendProgress(const char* message);

    // The progress function given to the component: adds each message to the panel Run made
    // the target (one global reference, set by Run). User interface thread only.
    static int CleanerProgress(const char* message);

    BOOL OnCommand(UINT id, UINT code, HWND control) override;

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;
    void OnDestroy() override;

private:
    static CCleanerListView* s_progressTarget;

    HWND m_list;
    HWND m_progressText;
    CSkinIconButton m_btnRun{141};
};
