#pragma once
// CMyPropertySheet: the modal "Details" sheet, one page per ticked category in a fixed order,
// each tab captioned with its page's title and, when the last run found any, the count:
// "Process (3)". Built anew at every press of Details, so every page reads its result file again.
//
//     CMyPropertySheet sheet;
//     if (sheet.AddPages(tickedCategories) > 0)
//         sheet.DoModal();
//
// The page table (DetailPageTable) is the one place that knows the pages; a new page is a new
// row there.

#include <memory>
#include <vector>

#include "app/globals.h"
#include "fw/propsheet.h"

class CDetailPage;

struct DetailPageRow
{
    int categoryIndex;   // the check item of the category list that adds the page
    int foundIndex;      // its count in g_nFound
    CDetailPage* (*create)();
};

// The pages in the order the sheet shows them; `count` receives the number of rows.
const DetailPageRow* DetailPageTable(int* count);

class CMyPropertySheet : public CPropertySheet
{
public:
    CMyPropertySheet();
    ~CMyPropertySheet() override;

    // Adds the page of every row whose category is ticked (ticked[categoryIndex] non-zero),
    // with its m_nObjects from g_nFound. Returns the number of pages added.
    int AddPages(const int ticked[CATEGORY_COUNT]);
    CDetailPage* DetailPage(int index) const;

    // Closes every page that has a window first (WM_CLOSE, in page order: they free their
    // records), then destroys the sheet.
    BOOL DestroyWindow() override;

protected:
    // Adds the counts to the tab texts: "%s (%d)" when the page's count is above 0.
    BOOL OnInitDialog() override;

private:
    std::vector<std::unique_ptr<CDetailPage>> m_detailPages;
};
