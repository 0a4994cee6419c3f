// The real program, start-up and all, for the pictures of the Customizing Cleaner: after start-up
// it puts the customized cleaner component built for the tests (cleaner_testkey.dll, which trusts
// the tests' key) in the place of the shipped one, so that cleaners the tests signed run. Then it
// plays two scenes as a user would: Load Cust Cleaner, select the first cleaner and Run; then
// About Cust Cleaner. At each scene it writes FOLDER\NAME.ready with the window's screen rectangle
// and waits, painted, until FOLDER\NAME.done exists (tools/cleaner-screenshots.sh takes the
// picture meanwhile). FOLDER is "scenes" in the current directory: the program's start-up ends
// at once on any command-line option.
// The shipped program is app/main.cpp, which uses the registered CustomizedCleaner.dll.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "app/globals.h"
#include "app/main_frame.h"
#include "app/sentrova_app.h"
#include "cleaner/ICustomizedCleaner.h"
#include "tests/helpers/scenes.h"
#include "tests/helpers/test_cleaner.h"

namespace
{
const UINT WM_PLAY_SCENES = WM_APP + 1;
const UINT_PTR kAboutTimer = 0x5C1E;

const char g_sceneFolder[] = "scenes";

using scenes::Click;
using scenes::MoveTo;
using scenes::Settle;

// Paints everything, says where the window is and keeps serving messages until the picture is taken.
void HoldScene(const char* name, HWND window)
{
    scenes::HoldScene(g_sceneFolder, name, window, 200);
}

// Runs inside the about dialog's modal loop: the picture of the dialog, then it is closed.
void CALLBACK HoldAboutDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = FindWindowA("#32770", "About Customizing Cleaner");
    if (!dialog)
        return;
    KillTimer(NULL, timer);
    HoldScene("cleaner-about", dialog);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

void PlayScenes(CMainFrame* frame)
{
    CNavPanel& nav = frame->NavPanel();
    SetForegroundWindow(frame->m_hWnd);
    Settle(300);
    Click(nav.MoreButton().m_hWnd);
    Click(nav.CleanerLinks().LoadButton().m_hWnd);
    CCleanerListView& panel = nav.CleanerPanel();
    ListView_SetItemState(panel.CleanerList(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Click(panel.RunButton().m_hWnd, 50, 16);
    MoveTo(panel.RunButton().m_hWnd, 50, 16);
    HoldScene("cleaner-run", frame->m_hWnd);

    SetTimer(NULL, kAboutTimer, 100, HoldAboutDialog);
    Click(nav.CleanerLinks().AboutButton().m_hWnd);
    frame->PostMessage(WM_CLOSE);
}

class CCleanerPicturesApp : public CSentrovaApp
{
public:
    BOOL InitInstance() override
    {
        if (!CSentrovaApp::InitInstance())
            return FALSE;
        ICustomizedCleaner* tested = test_cleaner::CreateComponent();
        if (!tested)
            return FALSE;
        g_pCleaner->Release();
        g_pCleaner = tested;
        PostThreadMessageA(GetCurrentThreadId(), WM_PLAY_SCENES, 0, 0);
        return TRUE;
    }

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->hwnd == NULL && msg->message == WM_PLAY_SCENES)
        {
            PlayScenes(static_cast<CMainFrame*>(m_pMainWnd));
            return TRUE;
        }
        return CSentrovaApp::PreTranslateMessage(msg);
    }
};

CCleanerPicturesApp theApp;
}

int main()
{
    return FwWinMain(&theApp, GetModuleHandleA(NULL), SW_SHOWNORMAL);
}
