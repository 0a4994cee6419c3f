/*
 * Drives the customizing-request dialogs. CSubmitRequestDlg loads the stored settings into its
 * edits, checks them when a button is pressed, stores them and closes. It records in m_nChoice
 * which path was picked, so the caller acts on Choice() rather than the close code. COtherMailDlg
 * reads the open log handle into one heap block behind a name and e-mail head and shows it all
 * selected in an edit control. IsAcceptableServerText is the single test for the SMTP field's
 * text.
 */
#include "cleaner/submit_dialogs.h"

#include <string.h>

#include "base/handles.h"
#include "base/textout.h"
#include "base/trace.h"
#include "cleaner/net_stream.h"
#include "cleaner/smtp_client.h"
#include "res/resource.h"

namespace
{
const char kNeedNameAndEmail[] = "Please input your email address and name";
const char kBadServer[] = "Please input IP address of SMTP Server or Leave it blank";
const char kPromptCaption[] = "Prompt";

enum
{
    SEND_ICON = 172,
    HELP_ICON = 167,
    HEAD_SIZE = 2 * USER_FIELD_SIZE + 64,
    // The paste dialog shows at most this much of a log: beyond it an edit control is no place
    // to copy from.
    MAX_PASTE_LOG = 32 * 1024 * 1024
};
}

// Only the parse result counts; the host and port it fills in are thrown away.
BOOL IsAcceptableServerText(const char* text)
{
    // An empty field is accepted because the caller then uses the default server.
    if (!*text)
        return TRUE;
    char host[USER_SMTP_SIZE];
    unsigned short port = 0;
    return ParseServerText(text, host, sizeof(host), &port);
}

// m_info goes through ClearUserInfo before OnInitDialog reads the stored settings into it.
CSubmitRequestDlg::CSubmitRequestDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_nChoice(CHOICE_NONE), m_btnSend(SEND_ICON), m_btnOtherClient(SEND_ICON),
      m_btnHelp(HELP_ICON)
{
    ClearUserInfo(&m_info);
}

CSubmitRequestDlg::~CSubmitRequestDlg()
{
    ClearUserInfo(&m_info);
}

void CSubmitRequestDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnSend);
    DDX_Control(pDX, IDC_SUBMIT_OTHER_CLIENT, m_btnOtherClient);
    DDX_Control(pDX, IDC_SUBMIT_SMTP_HELP, m_btnHelp);
    DDX_Text(pDX, IDC_SUBMIT_SMTP, m_info.smtp, sizeof(m_info.smtp));
    // The server limit is SMTP_SERVER_TEXT_SIZE (50); the other fields stop at USER_FIELD_SIZE -
    // 1, leaving room for the terminator.
    DDV_MaxChars(pDX, m_info.smtp, SMTP_SERVER_TEXT_SIZE);
    DDX_Text(pDX, IDC_SUBMIT_ACCOUNT, m_info.account, sizeof(m_info.account));
    DDV_MaxChars(pDX, m_info.account, USER_FIELD_SIZE - 1);
    DDX_Text(pDX, IDC_SUBMIT_PASSWORD, m_info.password, sizeof(m_info.password));
    DDV_MaxChars(pDX, m_info.password, USER_FIELD_SIZE - 1);
    DDX_Text(pDX, IDC_SUBMIT_NAME, m_info.userName, sizeof(m_info.userName));
    DDV_MaxChars(pDX, m_info.userName, USER_FIELD_SIZE - 1);
    DDX_Text(pDX, IDC_SUBMIT_EMAIL, m_info.email, sizeof(m_info.email));
    DDV_MaxChars(pDX, m_info.email, USER_FIELD_SIZE - 1);
}

BOOL CSubmitRequestDlg::OnInitDialog()
{
    // The stored settings are read only after the base class has set up the controls;
    // UpdateData(FALSE) then copies them into the edits.
    BOOL result = CDialog::OnInitDialog();
    // A password an older version stored in clear is stored again, protected, at once.
    if (ReadUserInfo(&m_info) == USER_INFO_PLAIN_PASSWORD)
        WriteUserInfo(m_info);
    UpdateData(FALSE);
    return result;
}

BOOL CSubmitRequestDlg::TakeNameAndEmail()
{
    // Fails when a DDV length limit is exceeded; the framework shows its own message in that case.
    if (!UpdateData(TRUE))
        return FALSE;
    if (!m_info.email[0] || !m_info.userName[0])
    {
        ::MessageBoxA(m_hWnd, kNeedNameAndEmail, kPromptCaption, MB_OK);
        return FALSE;
    }
    return TRUE;
}

// Both buttons store the settings before closing, so the next request starts from what was typed.
void CSubmitRequestDlg::Finish(int choice, int closeCode)
{
    m_nChoice = choice;
    WriteUserInfo(m_info);
    EndDialog(closeCode);
}

void CSubmitRequestDlg::OnOK()
{
    // Name and address are checked first, then the server text.
    if (!TakeNameAndEmail())
        return;
    if (!IsAcceptableServerText(m_info.smtp))
    {
        ::MessageBoxA(m_hWnd, kBadServer, kPromptCaption, MB_OK);
        return;
    }
    // Only this path closes with IDOK.
    Finish(CHOICE_SEND, IDOK);
}

BOOL CSubmitRequestDlg::OnCommand(UINT nID, UINT nCode, HWND hWndCtl)
{
    if (nCode == BN_CLICKED && nID == IDC_SUBMIT_OTHER_CLIENT)
    {
        // The server is not used on this path: its text is not checked.
        if (TakeNameAndEmail())
            Finish(CHOICE_OTHER_CLIENT, IDCANCEL);
        return TRUE;
    }
    if (nCode == BN_CLICKED && nID == IDC_SUBMIT_SMTP_HELP)
    {
        CSmtpHelpDlg help(this);
        help.DoModal();
        // Resets the button's hover look after the modal help dialog.
        m_btnHelp.ClearHover();
        return TRUE;
    }
    return CDialog::OnCommand(nID, nCode, hWndCtl);
}

// Only the pointers are kept, so the caller's strings and handle must outlive the dialog.
COtherMailDlg::COtherMailDlg(const char* name, const char* email, HANDLE log, CWnd* pParent)
    : CDialog(IDD, pParent), m_name(name), m_email(email), m_log(log)
{
}

BOOL COtherMailDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    char destination[128];
    FormatText(destination, sizeof(destination), "Destination : %s", kSubmissionAddress);
    SetDlgItemText(IDC_OTHER_MAIL_DESTINATION, destination);
    HWND edit = ::GetDlgItem(m_hWnd, IDC_OTHER_MAIL_TEXT);
    // With no edit control or no log, the dialog shows only the destination line.
    if (!edit || m_log == INVALID_HANDLE_VALUE || m_log == NULL)
        return TRUE;

    // The whole log as it is, long lines and empty lines included.
    DWORD logSize = GetFileSize(m_log, NULL);
    // An unknown size is treated the same as an oversized one, so at most MAX_PASTE_LOG bytes are
    // read.
    if (logSize == INVALID_FILE_SIZE || logSize > MAX_PASTE_LOG)
        logSize = MAX_PASTE_LOG;
    // One block holds the head (up to HEAD_SIZE), the log right after it, and a terminator.
    CHeapBlock text(HEAD_SIZE + logSize + 1);
    if (!text.Get())
        return TRUE;
    // The log text begins at offset length. For example, with a 40-byte head and a 1000-byte log,
    // the terminator lands at index 1040.
    int length = FormatText(text.As<char>(), HEAD_SIZE, "User Name :%s\r\nUser Email  :%s\r\n", m_name, m_email);
    DWORD total = 0;
    while (total < logSize)
    {
        DWORD read = 0;
        // A failed read or a zero-byte read ends the loop, so total may fall short of logSize;
        // only the bytes read are shown.
        if (!ReadFile(m_log, text.As<char>() + length + total, logSize - total, &read, NULL) || read == 0)
            break;
        total += read;
    }
    // Raises the edit's text limit to the whole text plus its terminator (1041 in the example), so
    // nothing is cut off.
    text.As<char>()[length + total] = '\0';
    ::SendMessageA(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(length + total + 1), 0);
    ::SetWindowTextA(edit, text.As<char>());
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    return FALSE;   // the focus is set: the selection stays whole
}
