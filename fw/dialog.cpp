/*
 * Implements dialog data exchange and a dialog window on top of CWnd. UpdateData makes a
 * CDataExchange for one direction and runs DoDataExchange; each DDX_ call there prepares one
 * control, which becomes the last control, and moves one value. A refused value shows a message
 * and calls Fail, which sets m_bFailed and focuses that control; every later DDX_/DDV_ call then
 * returns at once, and UpdateData returns FALSE. DoModal and Create pass `this` to AfxDlgProc
 * while a CWndCreateHook for the dialog class is active, and m_bModal decides whether EndDialog
 * and PreTranslateMessage act.
 */
#include "fw/dialog.h"

#include "base/trace.h"
#include "fw/winapp.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

bool IsEditControl(HWND hWnd)
{
    // Only a four-character name can match "Edit", so a longer class name cut to 15 characters
    // still compares unequal.
    char className[16] = "";
    ::GetClassNameA(hWnd, className, sizeof(className));
    return lstrcmpiA(className, "Edit") == 0;
}

bool IsBlank(char c)
{
    // Only spaces and tabs are blanks; a line break makes the text invalid.
    return c == ' ' || c == '\t';
}

// A whole number in int's range, blanks around it allowed.
bool ParseInt(const char* text, int* pValue)
{
    while (IsBlank(*text))
        text++;
    if (*text == '\0')
        return false;
    char* end = NULL;
    // strtoll sets errno only on overflow, so it is cleared first to keep an earlier ERANGE from
    // refusing a good number.
    errno = 0;
    // Parsed as long long so values past int are caught by the range check: "2147483648" gives
    // 2147483648, above INT_MAX, and is refused.
    long long value = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    while (IsBlank(*end))
        end++;
    // Only trailing blanks may follow the digits; "12a" stops at 'a' and is refused.
    if (*end != '\0')
        return false;
    *pValue = static_cast<int>(value);
    return true;
}

int ShowDataMessage(CDataExchange* pDX, const char* text)
{
    char caption[256];
    AfxLoadAppTitle(caption, sizeof(caption));
    return ::MessageBoxA(CWnd::GetSafeOwner(pDX->m_pDlgWnd), text, caption, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CDataExchange

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_hWndLastControl(NULL),
      m_bEditLastControl(FALSE), m_bFailed(FALSE)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND hControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    // Recorded even when NULL, so Fail never focuses the control of an earlier call.
    m_hWndLastControl = hControl;
    m_bEditLastControl = FALSE;
    if (hControl == NULL)
        m_bFailed = TRUE;   // a programming error: stop instead of exchanging with nothing
    return hControl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND hControl = PrepareCtrl(nIDC);
    // Only edit preparations set this, so Fail selects text only in edits and DDV_MaxChars limits
    // only a control prepared as an edit.
    m_bEditLastControl = hControl != NULL;
    return hControl;
}

void CDataExchange::Fail()
{
    m_bFailed = TRUE;
    // When loading, a failure only stops the exchange; focus moves only when reading values back.
    if (!m_bSaveAndValidate || m_hWndLastControl == NULL)
        return;
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl)
        ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
}

// ---------------------------------------------------------------------------------------------
// DDX and DDV

void DDX_Text(CDataExchange* pDX, int nIDC, char* value, int size)
{
    // A size of zero or less returns before value[size - 1] could index outside the buffer.
    if (pDX->m_bFailed || size <= 0)
        return;
    HWND hControl = pDX->PrepareEditCtrl(nIDC);
    if (hControl == NULL)
        return;
    if (pDX->m_bSaveAndValidate) {
        ::GetWindowTextA(hControl, value, size);
        // Keeps the last byte zero whatever GetWindowTextA wrote.
        value[size - 1] = '\0';
    } else {
        // The buffer need not hold a terminator; show no more than it holds.
        std::string text(value, strnlen(value, static_cast<size_t>(size)));
        ::SetWindowTextA(hControl, text.c_str());
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    if (pDX->m_bFailed)
        return;
    HWND hControl = pDX->PrepareEditCtrl(nIDC);
    if (hControl == NULL)
        return;
    char text[64] = "";
    if (pDX->m_bSaveAndValidate) {
        int parsed = 0;
        // A text of 64 or more characters would be cut to 63 and might parse as a different
        // number, so it is refused instead.
        bool fits = ::GetWindowTextLengthA(hControl) < static_cast<int>(sizeof(text));
        ::GetWindowTextA(hControl, text, sizeof(text));
        if (!fits || !ParseInt(text, &parsed)) {
            ShowDataMessage(pDX, "Please enter an integer.");
            pDX->Fail();
            return;
        }
        // The member changes only after a successful parse; a refused text leaves it as it was.
        value = parsed;
    } else {
        snprintf(text, sizeof(text), "%d", value);
        ::SetWindowTextA(hControl, text);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    if (pDX->m_bFailed)
        return;
    HWND hControl = pDX->PrepareCtrl(nIDC);
    if (hControl == NULL)
        return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageA(hControl, BM_GETCHECK, 0, 0));
    else
        ::SendMessageA(hControl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control)
{
    // A control already attached is skipped, so a second UpdateData does not subclass it again; a
    // missing control has already set m_bFailed in PrepareCtrl.
    if (pDX->m_bFailed || control.m_hWnd != NULL)
        return;
    HWND hControl = pDX->PrepareCtrl(nIDC);
    if (hControl != NULL && !control.SubclassWindow(hControl))
        pDX->m_bFailed = TRUE;
}

void DDV_MaxChars(CDataExchange* pDX, const char* value, int nChars)
{
    if (pDX->m_bFailed)
        return;
    if (!pDX->m_bSaveAndValidate) {
        // Acts on the control of the preceding DDX call, and only when it was prepared as an edit
        // and really has the Edit class.
        if (pDX->m_bEditLastControl && IsEditControl(pDX->m_hWndLastControl))
            ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
        return;
    }
    // strlen counts bytes, so the limit applies to the saved buffer's byte length.
    if (static_cast<int>(strlen(value)) > nChars) {
        char text[128];
        snprintf(text, sizeof(text), "Please enter no more than %d characters.", nChars);
        ShowDataMessage(pDX, text);
        pDX->Fail();
    }
}

// ---------------------------------------------------------------------------------------------
// CDialog

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd), m_bModal(FALSE)
{
}

INT_PTR CDialog::DoModal()
{
    // One window per object: a dialog already showing gets -1, the same value as a failed
    // creation.
    if (m_hWnd != NULL)
        return -1;
    m_bModal = TRUE;
    INT_PTR result;
    {
        // The hook lives only while the dialog box runs, ending before m_bModal is reset.
        CWndCreateHook attachNewWindow(this, kDialogClassName);
        result = ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate),
                                   GetSafeOwner(m_pParentWnd), AfxDlgProc,
                                   reinterpret_cast<LPARAM>(this));
    }
    // From here EndDialog does nothing and PreTranslateMessage handles messages for a later
    // modeless use.
    m_bModal = FALSE;
    if (result == -1)
        SV_TRACE("dialog %u could not be shown (error %lu)", m_nIDTemplate, ::GetLastError());
    return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    if (m_hWnd != NULL)
        return FALSE;
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    m_bModal = FALSE;
    HWND hWnd;
    {
        CWndCreateHook attachNewWindow(this, kDialogClassName);
        // The parent's own handle is used here, while DoModal passes its owner through
        // GetSafeOwner.
        hWnd = ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDTemplate),
                                    pParentWnd != NULL ? pParentWnd->m_hWnd : NULL, AfxDlgProc,
                                    reinterpret_cast<LPARAM>(this));
    }
    if (hWnd == NULL)
        SV_TRACE("dialog %u could not be made (error %lu)", nIDTemplate, ::GetLastError());
    return hWnd != NULL;
}

void CDialog::EndDialog(int nResult)
{
    if (m_bModal)
        ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A refused value keeps the dialog open, with Fail having focused the bad control.
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(UINT nID, UINT nCode, HWND hWndCtl)
{
    (void)hWndCtl;
    // Enter and Esc arrive as IDOK and IDCANCEL with notification 0, which equals BN_CLICKED, so
    // they take the same path as the buttons.
    if (nCode != BN_CLICKED)
        return FALSE;
    if (nID == IDOK) {
        OnOK();
        return TRUE;
    }
    if (nID == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (m_bModal || m_hWnd == NULL)
        return FALSE;   // the modal loop of the dialog manager does this itself
    // IsDialogMessageA returns nonzero when it handled the message, which then must not be
    // translated or dispatched again.
    return ::IsDialogMessageA(m_hWnd, pMsg);
}
