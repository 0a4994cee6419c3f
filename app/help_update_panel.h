#pragma once
// CHelpUpdatePanel: the links under the "Help && Update" header. "Online Update" checks the
// makers' server for a newer signed reference library and downloads it; "Help me" opens the
// help file. Both run on the user-interface thread (update/online_update.h) and the window
// waits while the server answers.

#include "app/column_panel.h"
#include "skin/skin_link_button.h"

class CHelpUpdatePanel : public CColumnPanel
{
public:
    enum { UPDATE_ID = 16385, HELP_ID = 16386 };

    CSkinLinkButton& UpdateButton() { return m_btnUpdate; }
    CSkinLinkButton& HelpButton() { return m_btnHelp; }

    BOOL OnCommand(UINT id, UINT code, HWND control) override;

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;

private:
    CSkinLinkButton m_btnUpdate{179};
    CSkinLinkButton m_btnHelp{167};
};
