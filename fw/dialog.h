#pragma once
// CDialog: a dialog from a template, modal (DoModal) or modeless (Create), with dialog data
// exchange: DoDataExchange lists DDX_/DDV_ calls that move values between members and
// controls, UpdateData(FALSE) fills the controls, UpdateData(TRUE) reads and checks them.
//
//     void CMyDlg::DoDataExchange(CDataExchange* pDX)
//     {
//         DDX_Text(pDX, IDC_SERVER, m_szServer, sizeof(m_szServer));
//         DDV_MaxChars(pDX, m_szServer, 50);
//         DDX_Text(pDX, IDC_PORT, m_nPort);
//     }
#include "fw/wnd.h"

// The dialog manager's window class: dialogs, message boxes and property sheets.
inline constexpr char kDialogClassName[] = "#32770";

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;   // TRUE: controls -> members (and checks); FALSE: members -> controls
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl;    // control of the last DDX call, where Fail puts the focus
    BOOL m_bEditLastControl;
    BOOL m_bFailed;            // once set, the remaining DDX/DDV calls do nothing

    // The control nIDC of the dialog, remembered for Fail; NULL (and a failed exchange) when
    // the dialog has no such control.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // The last control holds a bad value: focus it (selecting an edit's text) and stop.
    void Fail();
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);

    // Shows the dialog and returns when it ends: the code given to EndDialog (IDOK, IDCANCEL),
    // -1 when it could not be created.
    virtual INT_PTR DoModal();
    // A modeless dialog (a child one when its template says WS_CHILD); DestroyWindow ends it.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    // Ends a modal dialog; a modeless one ignores it (Enter in a child dialog must not hide it).
    void EndDialog(int nResult);
    BOOL IsModal() const { return m_bModal; }

    // FALSE when a value was refused (a message has told the user).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

protected:
    // Fills the controls (UpdateData(FALSE)); TRUE lets the dialog manager set the focus.
    BOOL OnInitDialog() override;
    // IDOK: reads the controls and ends a modal dialog with IDOK when they are valid.
    virtual void OnOK();
    // IDCANCEL (also Esc and the close box): ends a modal dialog with IDCANCEL.
    virtual void OnCancel();
    BOOL OnCommand(UINT nID, UINT nCode, HWND hWndCtl) override;
    // Modeless dialogs get their keyboard interface (Tab, Enter, Esc) here.
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    BOOL m_bModal;
};

// Text of an edit (or any window text) <-> a char buffer of `size` bytes (always terminated;
// longer text is cut, never written past the buffer).
void DDX_Text(CDataExchange* pDX, int nIDC, char* value, int size);
// Text <-> int; text that is not a whole number in int's range is refused with a message.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// Check box or radio button state (BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE) <-> int.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// Attaches `control` to the dialog's control nIDC (once), so its handlers and DrawItem work.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);
// After DDX_Text of an edit: loading limits the edit to nChars characters; saving refuses a
// longer value with a message.
void DDV_MaxChars(CDataExchange* pDX, const char* value, int nChars);
