/*
 * Wraps the common controls' property sheet. Each CPropertyPage keeps a PROPSHEETPAGEA whose
 * lParam is the page object and whose dialog procedure is AfxPropPageDlgProc, and CPropertySheet
 * copies those records into m_pageArray when DoModal shows the sheet. DoModal creates the sheet
 * modeless, attaches its window to this object and disables the owner. It then pumps messages
 * until the sheet has no current page, reads the sheet's result and destroys it. While the sheet
 * is shown, its WM_NOTIFY messages reach each page's OnNotify, which turns them into the
 * OnSetActive, OnKillActive, OnApply, OnReset and OnQueryCancel virtuals.
 */
#include "fw/propsheet.h"

#include "base/text.h"
#include "base/trace.h"
#include "fw/msgloop.h"
#include "fw/winapp.h"

// ---------------------------------------------------------------------------------------------
// CPropertyPage

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_psp(), m_szCaption(), m_bFirstSetActive(TRUE)
{
    m_psp.dwSize = sizeof(m_psp);
    m_psp.dwFlags = PSP_DEFAULT;
    m_psp.hInstance = AfxGetResourceHandle();
    m_psp.pszTemplate = MAKEINTRESOURCEA(nIDTemplate);
    m_psp.pfnDlgProc = AfxPropPageDlgProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    if (nIDCaption != 0) {
        // The buffer matches m_szCaption's size, so LoadStringA truncates the string to what
        // SetCaption can hold.
        char caption[sizeof(m_szCaption)] = "";
        ::LoadStringA(AfxGetResourceHandle(), nIDCaption, caption, sizeof(caption));
        SetCaption(caption);
    }
}

void CPropertyPage::SetCaption(const char* caption)
{
    CopyText(m_szCaption, sizeof(m_szCaption), caption);
    // pszTitle points into this page object, and so does the copy BuildPageArray makes, so the
    // page must outlive the shown sheet; the title flag only reaches a sheet if it is set before
    // DoModal copies m_psp.
    m_psp.pszTitle = m_szCaption;
    m_psp.dwFlags |= PSP_USETITLE;
}

void CPropertyPage::SetModified(BOOL changed)
{
    // The sheet is the page window's parent; before the page window exists, m_hWnd is NULL,
    // GetParent gives NULL and nothing is sent.
    HWND hSheet = ::GetParent(m_hWnd);
    if (hSheet != NULL)
        ::SendMessageA(hSheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CPropertyPage::OnSetActive()
{
    // BuildPageArray sets m_bFirstSetActive to TRUE again, so on each showing of the sheet only a
    // page's first activation skips the refill.
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;   // OnInitDialog has just filled the controls
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    // The result does not depend on OnOK, so the sheet goes on to apply and close; a page that
    // must refuse overrides OnApply.
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel()
{
    return TRUE;
}

void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CPropertyPage::OnCommand(UINT nID, UINT nCode, HWND hWndCtl)
{
    if (nID == IDOK || nID == IDCANCEL)
        return FALSE;
    return CDialog::OnCommand(nID, nCode, hWndCtl);
}

// The sheet talks to its pages with WM_NOTIFY; the answers are the page's window procedure
// results, which the sheet reads.
BOOL CPropertyPage::OnNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    switch (pNMHDR->code) {
    case PSN_SETACTIVE:
        *pResult = OnSetActive() ? 0 : -1;
        return TRUE;
    case PSN_KILLACTIVE:
        *pResult = OnKillActive() ? FALSE : TRUE;   // TRUE keeps the page
        return TRUE;
    case PSN_APPLY:
        *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        return TRUE;
    case PSN_RESET:
        OnReset();
        *pResult = 0;
        return TRUE;
    case PSN_QUERYCANCEL:
        *pResult = OnQueryCancel() ? FALSE : TRUE;   // TRUE prevents the cancel
        return TRUE;
    }
    return CDialog::OnNotify(pNMHDR, pResult);
}

// ---------------------------------------------------------------------------------------------
// CPropertySheet

CPropertySheet::CPropertySheet(const char* caption, CWnd* pParentWnd, UINT selectPage)
    : m_psh(), m_szCaption(), m_pParentWnd(pParentWnd)
{
    CopyText(m_szCaption, sizeof(m_szCaption), caption);
    m_psh.dwSize = sizeof(m_psh);
    m_psh.dwFlags = PSH_PROPSHEETPAGE;
    m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_szCaption;
    m_psh.nStartPage = selectPage;
}

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    if (pPage == NULL)
        return;
    // The page is recorded even while the sheet is shown, so GetPage and GetPageIndex see it. A
    // shown sheet also gets a page handle built from m_psp, and that handle is destroyed again if
    // PSM_ADDPAGE refuses it.
    m_pages.push_back(pPage);
    if (m_hWnd != NULL) {
        HPROPSHEETPAGE hPage = ::CreatePropertySheetPageA(&pPage->m_psp);
        if (hPage != NULL && !::SendMessageA(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(hPage)))
            ::DestroyPropertySheetPage(hPage);
    }
}

int CPropertySheet::GetPageCount() const
{
    // While the sheet is shown, the count comes from the tab control, which holds the pages the
    // sheet actually has; before that it comes from m_pages.
    if (m_hWnd != NULL)
        return TabCtrl_GetItemCount(GetTabControl());
    return static_cast<int>(m_pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    // Indexes follow m_pages, which is in the order of the AddPage calls.
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return NULL;
    return m_pages[static_cast<size_t>(index)];
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const
{
    for (size_t i = 0; i < m_pages.size(); i++)
        if (m_pages[i] == pPage)
            return static_cast<int>(i);
    return -1;
}

int CPropertySheet::GetActiveIndex() const
{
    if (m_hWnd != NULL)
        return TabCtrl_GetCurSel(GetTabControl());
    // Before the sheet is shown this is the start page, which BuildPageArray resets to 0 when it
    // is out of range.
    return static_cast<int>(m_psh.nStartPage);
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(GetActiveIndex());
}

BOOL CPropertySheet::SetActivePage(int index)
{
    // GetPageIndex gives -1 for an unknown page, which fails this check, so SetActivePage(pPage)
    // then returns FALSE.
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return FALSE;
    if (m_hWnd == NULL) {
        m_psh.nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    return static_cast<BOOL>(::SendMessageA(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage)
{
    return SetActivePage(GetPageIndex(pPage));
}

HWND CPropertySheet::GetTabControl() const
{
    // Only meaningful while the sheet window exists; the callers here check m_hWnd first.
    return reinterpret_cast<HWND>(::SendMessageA(m_hWnd, PSM_GETTABCONTROL, 0, 0));
}

void CPropertySheet::BuildPageArray()
{
    m_pageArray.clear();
    for (CPropertyPage* pPage : m_pages) {
        pPage->m_bFirstSetActive = TRUE;
        // Each record is copied by value, and PropertySheetA reads m_pageArray, so the array is
        // rebuilt on every DoModal.
        m_pageArray.push_back(pPage->m_psp);
    }
    m_psh.dwFlags |= PSH_PROPSHEETPAGE;
    m_psh.nPages = static_cast<UINT>(m_pageArray.size());
    m_psh.ppsp = m_pageArray.empty() ? NULL : m_pageArray.data();
    // Example: nStartPage 5 with 3 pages becomes 0, so the first page shows.
    if (m_psh.nStartPage >= m_psh.nPages)
        m_psh.nStartPage = 0;
}

// The sheet runs modeless under a loop of our own, so that the sheet and its pages still exist
// when it ends and DestroyWindow (virtual: derived sheets close their pages there) can run.
INT_PTR CPropertySheet::DoModal()
{
    // A sheet that is already shown, or one without pages, returns -1 without touching the owner.
    if (m_hWnd != NULL || m_pages.empty())
        return -1;
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_WIN95_CLASSES };
    ::InitCommonControlsEx(&icc);

    HWND hOwner = GetSafeOwner(m_pParentWnd);
    BuildPageArray();
    m_psh.hwndParent = hOwner;
    m_psh.dwFlags |= PSH_MODELESS;
    {
        // The hook is scoped to the PropertySheetA call. A non-NULL m_hWnd afterwards is the only
        // sign that the sheet window was created and attached.
        CWndCreateHook attachNewWindow(this, kDialogClassName);
        ::PropertySheetA(&m_psh);
    }
    m_psh.dwFlags &= ~PSH_MODELESS;
    if (m_hWnd == NULL) {
        SV_TRACE("property sheet \"%s\" with %u pages could not be created (error %lu)", m_szCaption,
                 m_psh.nPages, ::GetLastError());
        return -1;
    }

    // Only an owner that was enabled is disabled and later re-enabled, so an owner already
    // disabled by an outer modal window stays disabled.
    bool disabledOwner = hOwner != NULL && ::IsWindowEnabled(hOwner);
    if (disabledOwner)
        ::EnableWindow(hOwner, FALSE);
    RunModalLoop();
    if (disabledOwner)
        ::EnableWindow(hOwner, TRUE);
    // Activation goes back to the owner, enabled again above, before the sheet window is
    // destroyed.
    if (hOwner != NULL && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hOwner);
    // What a modal sheet would have returned: > 0 after OK (or Apply then Close), 0 after Cancel.
    INT_PTR result = m_hWnd != NULL && ::SendMessageA(m_hWnd, PSM_GETRESULT, 0, 0) > 0 ? IDOK : IDCANCEL;
    DestroyWindow();
    return result;
}

// After OK or Cancel a modeless sheet has no current page any more. A WM_QUIT ends the loop too
// and is posted again for the loop outside.
void CPropertySheet::RunModalLoop()
{
    FwPumpUntil([this] {
        // This also holds when the sheet window was destroyed while the loop ran, so the loop
        // cannot outlive it.
        return m_hWnd == NULL || ::SendMessageA(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0) == 0;
    });
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg)
{
    // A nonzero result means the sheet used the message for its dialog keyboard handling.
    return static_cast<BOOL>(::SendMessageA(m_hWnd, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)));
}
