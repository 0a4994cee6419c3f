#include "app/help_update_panel.h"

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
