#pragma once
// CCategoryList: the sixteen check items, one per category, that decide which scanners a run
// calls. Every item starts ticked; nothing is saved.

#include "app/column_panel.h"
#include "app/globals.h"
#include "skin/category_item.h"

class CCategoryList : public CColumnPanel
{
public:
    enum { ITEM_LEFT = 5, ITEM_TOP = 5, ITEM_WIDTH = 150, ITEM_HEIGHT = 18, FIRST_ITEM_ID = 4097, ITEM_ID = 4098 };

    // The items' labels, in category order.
    static const char* const kLabels[CATEGORY_COUNT];

    // Reads the item's state as a plain int: the worker calls it while the list is disabled.
    BOOL IsTicked(int index) const;
    CCategoryItem& Item(int index) { return m_items[index]; }

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;

private:
    CCategoryItem m_items[CATEGORY_COUNT];
};
