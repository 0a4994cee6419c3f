/*
 * Carries out the Submit Request command. It opens the overall log from the current directory with
 * no sharing and shows the request dialog. Depending on the user's choice, it either sends the log
 * over SMTP under a wait cursor or hands the same handle to the paste dialog. When the server
 * field is blank, the server comes from a registry override if that value parses, or from the
 * built-in host otherwise.
 */
#include "cleaner/submit_request.h"

#include <windows.h>

#include "base/handles.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "cleaner/net_stream.h"
#include "cleaner/smtp_client.h"
#include "cleaner/submit_dialogs.h"
#include "fw/wnd.h"
#include "skin/skin_button.h"

const char kDefaultSubmitServer[] = "mail.sentrova.com";

namespace
{
const char kLogName[] = "overall.log";
const char kNoLog[] = "Can't find log file,Please do Overall Sentrova first.";
const char kSettingsKey[] = "Software\\Sentrova\\Submit";

// The arrow turns into an hourglass while the window cannot answer.
class CWaitCursor
{
public:
    // The previous cursor is captured when the wait cursor is set and restored on destruction.
    CWaitCursor() : m_previous(SetCursor(LoadCursor(NULL, IDC_WAIT))) {}
    ~CWaitCursor() { SetCursor(m_previous); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

void ReturnToNormalLook(CSkinButtonBase* button)
{
    // Does nothing when there is no button or the button has no window.
    if (button && button->m_hWnd)
        button->ClearHover();
}
}

void GetDefaultSubmitServer(char* out, int outSize)
{
    char configured[SMTP_SERVER_TEXT_SIZE + 1] = {0};
    char host[SMTP_SERVER_TEXT_SIZE + 1];
    unsigned short port = 0;
    // The registry value is used only when it can be read and it parses as a server text.
    if (ReadRegString(HKEY_CURRENT_USER, kSettingsKey, "DefaultServer", configured, sizeof(configured)) &&
        ParseServerText(configured, host, sizeof(host), &port))
        CopyText(out, static_cast<size_t>(outSize), configured);
    else
        CopyText(out, static_cast<size_t>(outSize), kDefaultSubmitServer);
}

void SubmitRequest(CWnd* owner, CSkinButtonBase* button)
{
    HWND ownerWindow = CWnd::GetSafeOwner(owner);
    // Share mode 0 keeps other processes from opening the log while this handle is open.
    CHandle log(CreateFileA(kLogName, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!log.IsValid())
    {
        ::MessageBoxA(ownerWindow, kNoLog, "Error", MB_OK);
        ReturnToNormalLook(button);
        return;
    }
    CSubmitRequestDlg request(owner);
    request.DoModal();
    ReturnToNormalLook(button);

    const UserInfo& info = request.Info();
    // CHOICE_NONE, when the dialog is closed any other way, does nothing further.
    if (request.Choice() == CSubmitRequestDlg::CHOICE_SEND)
    {
        // 51 bytes fits the 50-character limit the dialog enforces on the field, plus the
        // terminator.
        char server[SMTP_SERVER_TEXT_SIZE + 1];
        memset(server, 0, sizeof(server));
        if (info.smtp[0])
            CopyText(server, sizeof(server), info.smtp);
        else
            GetDefaultSubmitServer(server, sizeof(server));
        char error[SUBMIT_ERROR_SIZE];
        memset(error, 0, sizeof(error));
        int sent;
        {
            // The inner block restores the cursor before the result message box appears.
            CWaitCursor wait;
            sent = SubmitLogBySmtp(error, log, info.email, info.userName, server, info.account, info.password);
        }
        if (sent)
            ::MessageBoxA(ownerWindow, "Submit Successfully!", "Success", MB_OK);
        else
            ::MessageBoxA(ownerWindow, error, "Send Failed", MB_OK);
    }
    else if (request.Choice() == CSubmitRequestDlg::CHOICE_OTHER_CLIENT)
    {
        COtherMailDlg paste(info.userName, info.email, log, owner);
        paste.DoModal();
    }
}
