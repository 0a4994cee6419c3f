// The dialogs of a customizing request, held open one after another for their screenshots
// (tools/screenshots-submit.sh): the request dialog filled from a sample "UserInfo.txt", the
// help about SMTP servers and the paste dialog with a sample log.
//   submit_shots.exe FOLDER
// At each scene it writes FOLDER\NAME.ready with the dialog's screen rectangle and waits until
// FOLDER\NAME.done exists (at most a minute), then closes the dialog.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include <string>

#include "base/handles.h"
#include "cleaner/submit_dialogs.h"
#include "cleaner/user_info.h"
#include "fw/winapp.h"
#include "tests/helpers/scenes.h"

namespace
{
struct Scene
{
    const char* name;
    const char* caption;
};

std::string g_folder;

// Waits for the scene's dialog on a thread of its own, says where it is and closes it once its
// picture has been taken.
DWORD WINAPI HoldScene(void* parameter)
{
    const Scene* scene = static_cast<const Scene*>(parameter);
    DWORD start = GetTickCount();
    HWND dialog = NULL;
    while (!dialog && GetTickCount() - start < scenes::kTimeoutMs)
    {
        Sleep(50);
        dialog = FindWindowA("#32770", scene->caption);
    }
    if (!dialog)
        return 1;
    // An active caption, as the user sees it: the dialog's thread activates it.
    DWORD dialogThread = GetWindowThreadProcessId(dialog, NULL);
    AttachThreadInput(GetCurrentThreadId(), dialogThread, TRUE);
    SetForegroundWindow(dialog);
    SetActiveWindow(dialog);
    AttachThreadInput(GetCurrentThreadId(), dialogThread, FALSE);
    Sleep(300);                    // painted
    RedrawWindow(dialog, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    std::string base = scenes::Announce(g_folder, scene->name, dialog);
    while (!scenes::FileThere(base + ".done") && GetTickCount() - start < scenes::kTimeoutMs)
        Sleep(50);
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return 0;
}

template <class Dialog>
void Show(const Scene& scene, Dialog& dialog)
{
    HANDLE holder = CreateThread(NULL, 0, HoldScene, const_cast<Scene*>(&scene), 0, NULL);
    dialog.DoModal();
    WaitForSingleObject(holder, scenes::kTimeoutMs);
    CloseHandle(holder);
}

void WriteFile(const char* name, const std::string& bytes)
{
    CHandle file(CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    g_folder = argv[1];
    CWinApp app;
    app.m_hInstance = GetModuleHandleA(NULL);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    UserInfo info;
    ClearUserInfo(&info);
    lstrcpyA(info.smtp, "smtp.example.net:587");
    lstrcpyA(info.account, "someone");
    lstrcpyA(info.password, "password");
    lstrcpyA(info.userName, "Some One");
    lstrcpyA(info.email, "someone@example.org");
    WriteUserInfo(info);
    ClearUserInfo(&info);

    static const Scene request = {"submit-request", "Submit Customizing Request"};
    CSubmitRequestDlg requestDialog;
    Show(request, requestDialog);

    static const Scene help = {"smtp-help", "What is SMTP Server"};
    CSmtpHelpDlg helpDialog;
    Show(help, helpDialog);

    WriteFile("overall.log",
              "*************************************************************\r\n"
              "Sentrova Log File\r\nLog created time : 2006-3-5 10:20:30\r\n"
              "*************************************************************\r\n"
              "====================All Running Processes====================\r\n"
              "C:\\WINDOWS\\system32\\smss.exe\r\nC:\\WINDOWS\\system32\\winlogon.exe\r\n"
              "C:\\WINDOWS\\Explorer.EXE\r\n");
    CHandle log(CreateFileA("overall.log", GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    static const Scene paste = {"submit-paste", "Send By Other Email Program"};
    COtherMailDlg pasteDialog("Some One", "someone@example.org", log);
    Show(paste, pasteDialog);
    return 0;
}
