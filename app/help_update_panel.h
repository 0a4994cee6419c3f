#pragma once
// CHelpUpdatePanel: the links under the "Help && Update" header. Online update and the help
// file belong to the update code; this window gives them their place and look.

#include "app/column_panel.h"
#include "skin/skin_link_button.h"

class CHelpUpdatePanel : public CColumnPanel
{
public:
    enum { UPDATE_ID = 16385, HELP_ID = 16386 };

    CSkinLinkButton& UpdateButton() { return m_btnUpdate; }
    CSkinLinkButton& HelpButton() { return m_btnHelp; }

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;

private:
    CSkinLinkButton m_btnUpdate{179};
    CSkinLinkButton m_btnHelp{167};
};
