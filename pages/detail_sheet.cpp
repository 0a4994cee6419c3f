/*
 * Builds the Details sheet from a fixed table of page factories. AddPages walks the table in row
 * order, creates the page of each ticked category, gives it its count from g_nFound and keeps
 * ownership in m_detailPages while the sheet gets only the pointer. OnInitDialog then appends each
 * positive count to its tab's caption. DestroyWindow sends WM_CLOSE to every page that has a
 * window, so the pages free their records before the sheet and its child windows go away.
 */
#include "pages/detail_sheet.h"

#include <commctrl.h>

#include "base/textout.h"
#include "pages/detail_page.h"
#include "pages/page_autorun.h"
#include "pages/page_ie_page.h"
#include "pages/page_ie_restriction.h"
#include "pages/page_activex.h"
#include "pages/page_bho_toolbar.h"
#include "pages/page_context_menu.h"
#include "pages/page_file_association.h"
#include "pages/page_hosts.h"
#include "pages/page_keylogger.h"
#include "pages/page_lsp.h"
#include "pages/page_opening_port.h"
#include "pages/page_process.h"
#include "pages/page_service.h"
#include "pages/page_shared_resource.h"
#include "pages/page_url_prefix.h"
#include "pages/page_url_search_hook.h"

namespace
{
// The caption has 16 bytes beyond the title, room for " (", the up to 11 characters of an int and
// ")".
enum { TAB_TEXT_SIZE = 260, TAB_CAPTION_SIZE = TAB_TEXT_SIZE + 16 };

// One factory per page type, so a table row can hold a plain function pointer.
template <class Page>
CDetailPage* NewPage()
{
    return new Page();
}

// Item 13 ("Name Server") has no page.
const DetailPageRow kDetailPages[] = {
    {0, 0, NewPage<CPageProcess>},
    {0, 1, NewPage<CPageService>},
    {1, 2, NewPage<CPageOpeningPort>},
    {2, 3, NewPage<CPageSharedResource>},
    {3, 4, NewPage<CPageLSP>},
    {4, 5, NewPage<CPageAutoRun>},
    {5, 6, NewPage<CPageIERestriction>},
    {6, 7, NewPage<CPageIEPage>},
    {7, 8, NewPage<CPageUrlPrefix>},
    {8, 9, NewPage<CPageUrlSearchHook>},
    {9, 10, NewPage<CPageBHOToolbar>},
    {10, 11, NewPage<CPageContextMenu>},
    {11, 12, NewPage<CPageActiveX>},
    {12, 13, NewPage<CPageHosts>},
    {14, 14, NewPage<CPageKeyLogger>},
    {15, 15, NewPage<CPageFileAssociation>},
};
}

const DetailPageRow* DetailPageTable(int* count)
{
    *count = static_cast<int>(sizeof(kDetailPages) / sizeof(kDetailPages[0]));
    // The table is static, so the pointer stays valid after the call.
    return kDetailPages;
}

CMyPropertySheet::CMyPropertySheet() : CPropertySheet("Details")
{
}

CMyPropertySheet::~CMyPropertySheet()
{
}

int CMyPropertySheet::AddPages(const int ticked[CATEGORY_COUNT])
{
    int rows = 0;
    const DetailPageRow* table = DetailPageTable(&rows);
    for (int i = 0; i < rows; ++i)
    {
        const DetailPageRow& row = table[i];
        if (!ticked[row.categoryIndex])
            continue;
        std::unique_ptr<CDetailPage> page(row.create());
        // Set before the page has a window; OnInitDialog reads it back for the tab text.
        page->m_nObjects = g_nFound[row.foundIndex];
        AddPage(page.get());
        m_detailPages.push_back(std::move(page));
    }
    // The size of m_detailPages: every page the sheet holds, including any added by an earlier
    // call.
    return static_cast<int>(m_detailPages.size());
}

CDetailPage* CMyPropertySheet::DetailPage(int index) const
{
    // An index out of range gives NULL rather than touching the vector.
    if (index < 0 || index >= static_cast<int>(m_detailPages.size()))
        return NULL;
    return m_detailPages[static_cast<size_t>(index)].get();
}

BOOL CMyPropertySheet::OnInitDialog()
{
    // The base call creates the tab control and its items, so they can only be read after it.
    BOOL result = CPropertySheet::OnInitDialog();
    HWND tabs = GetTabControl();
    int count = tabs ? TabCtrl_GetItemCount(tabs) : 0;
    // Tab i belongs to page i because AddPages adds pages in vector order; the loop stops at
    // whichever count is smaller.
    for (int i = 0; i < count && i < static_cast<int>(m_detailPages.size()); ++i)
    {
        int found = m_detailPages[static_cast<size_t>(i)]->m_nObjects;
        // A count of zero or below leaves the plain title.
        if (found <= 0)
            continue;
        char text[TAB_TEXT_SIZE + 1] = {0};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = TAB_TEXT_SIZE;
        // A tab whose text cannot be read keeps its caption unchanged.
        if (!TabCtrl_GetItem(tabs, i, &item))
            continue;
        char caption[TAB_CAPTION_SIZE];
        // For example, the title "Process" with a count of 3 becomes "Process (3)".
        FormatText(caption, sizeof(caption), "%s (%d)", text, found);
        item.pszText = caption;
        TabCtrl_SetItem(tabs, i, &item);
    }
    return result;
}

BOOL CMyPropertySheet::DestroyWindow()
{
    // A page whose tab was never shown has no window and has read nothing, so it is skipped.
    for (const std::unique_ptr<CDetailPage>& page : m_detailPages)
        if (page->m_hWnd)
            page->SendMessage(WM_CLOSE);
    return CPropertySheet::DestroyWindow();
}
