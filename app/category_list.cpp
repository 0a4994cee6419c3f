/*
 * Holds one check item per category, stacked in a single column, labelled from kLabels in category
 * order.
 */
#include "app/category_list.h"

const char* const CCategoryList::kLabels[CATEGORY_COUNT] = {
    "Process && Service", "Opening Socket Port", "Shared Resource", "Layed Service Provider",
    "Auto-Run Programs", "IE Restriction", "IE Pages", "IE URL Prefix",
    "IE UrlSearchHook", "BHO && Toolbar", "Toolbar Button && Context", "Installed ActiveX",
    "Hosts File", "Name Server", "Keyboard Logger", "File Association",
};

BOOL CCategoryList::IsTicked(int index) const
{
    // An out-of-range index reads as unticked instead of reading outside m_items.
    if (index < 0 || index >= CATEGORY_COUNT)
        return FALSE;
    return m_items[index].IsTicked();
}

int CCategoryList::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CColumnPanel::OnCreate(createStruct) == -1)
        return -1;
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        // Rows are ITEM_HEIGHT apart: item 0 spans y 5–23, item 1 spans 23–41, and item 15 spans
        // 275–293.
        RECT rect = {ITEM_LEFT, ITEM_TOP + ITEM_HEIGHT * i, ITEM_LEFT + ITEM_WIDTH, ITEM_TOP + ITEM_HEIGHT * (i + 1)};
        // Only the first item gets FIRST_ITEM_ID; every other item shares ITEM_ID.
        m_items[i].Create(kLabels[i], rect, this, i == 0 ? FIRST_ITEM_ID : ITEM_ID);
    }
    return 0;
}
