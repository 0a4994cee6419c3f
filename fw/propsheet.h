#pragma once
// CPropertySheet and CPropertyPage over the common controls' property sheet.
//
//     CPropertySheet sheet("Details");
//     CMyPage page;                       // CPropertyPage(IDD_MYPAGE)
//     page.SetCaption("Process (3)");     // tab text chosen at run time
//     sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
//     sheet.AddPage(&page);
//     if (sheet.DoModal() == IDOK) ...
//
// A page's window is made when its tab is first shown: OnInitDialog, then OnSetActive. Pages
// are CWnds: their handlers and the reflection of their controls' notifications work as for
// any window. The sheet's own window is attached as well (its OnInitDialog runs after the
// common controls have set up the tabs and the first page), and DoModal ends by calling the
// virtual DestroyWindow while the sheet and its page windows still exist.
#include "fw/dialog.h"

#include <commctrl.h>
#include <prsht.h>

#include <vector>

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);

    // Passed to the sheet as it is when the sheet is shown (flags, template, title).
    PROPSHEETPAGEA m_psp;

    // Tab text instead of the template's caption; copied, set it before the sheet is shown.
    void SetCaption(const char* caption);
    // Enables (or disables) the sheet's Apply button for this page.
    void SetModified(BOOL changed = TRUE);

    // The page is being shown; FALSE refuses. The first activation follows OnInitDialog; later
    // ones refill the controls (UpdateData(FALSE)).
    virtual BOOL OnSetActive();
    // The page is being left (another tab, OK, Apply): reads and checks the controls
    // (UpdateData(TRUE)); FALSE keeps the user on the page.
    virtual BOOL OnKillActive();
    // OK or Apply was pressed: calls OnOK; FALSE keeps the sheet open on this page.
    virtual BOOL OnApply();
    // Cancel was pressed: calls OnCancel.
    virtual void OnReset();
    // Cancel is about to be done; FALSE prevents it.
    virtual BOOL OnQueryCancel();

protected:
    // The sheet ends itself; these are hooks for the pages (called for every page that was
    // shown) and do nothing by default.
    void OnOK() override;
    void OnCancel() override;
    // IDOK and IDCANCEL are the sheet's; a page does not end anything with them.
    BOOL OnCommand(UINT nID, UINT nCode, HWND hWndCtl) override;
    // The keyboard is the sheet's too (Enter presses its default button): FALSE.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(NMHDR* pNMHDR, LRESULT* pResult) override;

private:
    friend class CPropertySheet;
    char m_szCaption[256];
    BOOL m_bFirstSetActive;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const char* caption, CWnd* pParentWnd = NULL, UINT selectPage = 0);

    // Passed to the common controls as it is (flags such as PSH_NOAPPLYNOW may be set);
    // DoModal fills in the pages, the owner and the modeless flag it runs the sheet with.
    PROPSHEETHEADERA m_psh;

    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const;
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    // Before DoModal: the page shown first; afterwards: switches tabs (PSM_SETCURSEL).
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* pPage);
    HWND GetTabControl() const;

    // Shows the sheet with the owner disabled until OK or Cancel; returns IDOK or IDCANCEL,
    // -1 when it could not be created or has no pages. A WM_QUIT ends it and is posted again.
    virtual INT_PTR DoModal();

protected:
    // The sheet's keyboard interface (Tab, Enter, Esc, Ctrl+Tab).
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    void BuildPageArray();
    void RunModalLoop();

    std::vector<CPropertyPage*> m_pages;
    std::vector<PROPSHEETPAGEA> m_pageArray;
    char m_szCaption[256];
    CWnd* m_pParentWnd;
};
