#pragma once
// The dialogs of a customizing request: the request dialog that collects the mail settings
// and the user's name and address, the help about SMTP servers, and the dialog that shows the
// text to paste into the user's own mail program. All run modally on the user interface thread.

#include "cleaner/user_info.h"
#include "fw/dialog.h"
#include "skin/page_button.h"

// "Submit Customizing Request". Fills its fields from "UserInfo.txt"; either button checks the
// name and e-mail address, stores the settings and closes the dialog. Choice() tells the caller
// what the user picked; the close code does not.
class CSubmitRequestDlg : public CDialog
{
public:
    enum { IDD = 169 };
    enum { CHOICE_SEND = 0, CHOICE_OTHER_CLIENT = 1, CHOICE_NONE = 2 };

    explicit CSubmitRequestDlg(CWnd* pParent = NULL);
    ~CSubmitRequestDlg() override;

    int Choice() const { return m_nChoice; }
    const UserInfo& Info() const { return m_info; }

    void DoDataExchange(CDataExchange* pDX) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(UINT nID, UINT nCode, HWND hWndCtl) override;

private:
    // Takes the edits into the members; FALSE (with the prompt shown) when the name or the
    // e-mail address is missing.
    BOOL TakeNameAndEmail();
    void Finish(int choice, int closeCode);

    UserInfo m_info;
    int m_nChoice;
    CPageButton m_btnSend;
    CPageButton m_btnOtherClient;
    CPageButton m_btnHelp;
};

// "What is SMTP Server".
class CSmtpHelpDlg : public CDialog
{
public:
    enum { IDD = 170 };
    explicit CSmtpHelpDlg(CWnd* pParent = NULL) : CDialog(IDD, pParent) {}
};

// "Send By Other Email Program": the name and e-mail head and the whole log, selected, ready
// to be copied.
class COtherMailDlg : public CDialog
{
public:
    enum { IDD = 171 };
    COtherMailDlg(const char* name, const char* email, HANDLE log, CWnd* pParent = NULL);

protected:
    BOOL OnInitDialog() override;

private:
    const char* m_name;
    const char* m_email;
    HANDLE m_log;
};

// Whether the SMTP field's text may be used: empty (the default server), or a host - a dotted
// IPv4 address or a host name - with an optional ":port".
BOOL IsAcceptableServerText(const char* text);
