/*
 * Makes the two link buttons when the panel's window is created and turns their clicks into the
 * online update or the help file, owned by the top-level window.
 */
#include "app/help_update_panel.h"

#include "update/online_update.h"

namespace
{
const RECT kUpdateRect = {5, 5, 155, 25};
const RECT kHelpRect = {5, 25, 155, 45};
}

int CHelpUpdatePanel::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CColumnPanel::OnCreate(createStruct) == -1)
        return -1;
    m_btnUpdate.Create("Online Update", kUpdateRect, this, UPDATE_ID);
    m_btnHelp.Create("Help me", kHelpRect, this, HELP_ID);
    return 0;
}

BOOL CHelpUpdatePanel::OnCommand(UINT id, UINT code, HWND control)
{
    // Other ids and other notifications go to the base class; TRUE tells the caller that the click
    // was handled.
    if (code != BN_CLICKED || (id != UPDATE_ID && id != HELP_ID))
        return CColumnPanel::OnCommand(id, code, control);
    HWND owner = GetAncestor(m_hWnd, GA_ROOT);
    if (id == UPDATE_ID)
    {
        RunOnlineUpdate(owner);
        // The message boxes took the pointer away while the link was lit.
        m_btnUpdate.ClearHover();
    }
    else
    {
        OpenHelpFile(owner);
        m_btnHelp.ClearHover();
    }
    return TRUE;
}
