// The main window exactly as start-up makes and shows it, by default without the COM components:
// for tests that drive the window from outside the process and for screenshots.
//   gui_app.exe [--quit-first] [--no-art] [--close] [--components] [--scenes FOLDER]
//   --quit-first  a WM_QUIT is already waiting while the frame is made (and the splash shown)
//   --components  create the two COM components as start-up does (they must be registered), so
//                 that a run asks the reference component about what it finds
//   --no-art      resources without pictures: no skin, no splash
//   --close       close the window as soon as it is shown
//   --scenes      walk through the scenes worth a screenshot (splash, both layouts, a run in
//                 progress, a finished run, a tooltip); at each one write FOLDER\NAME.ready
//                 with the window's screen rectangle and wait, with the window painted, until
//                 FOLDER\NAME.done exists (tools/screenshots.sh takes the picture meanwhile)
// Ends with the application's exit code.
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "app/main_frame.h"
#include "app/sentrova_app.h"
#include "app/splash_wnd.h"
#include "app/startup.h"
#include "fw/winapp.h"
#include "fw/wnd.h"
#include "tests/helpers/scenes.h"

namespace
{
const UINT WM_PLAY_SCENES = WM_APP + 1;

bool HasOption(int argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], option) == 0)
            return true;
    return false;
}

const char* OptionValue(int argc, char** argv, const char* option)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], option) == 0)
            return argv[i + 1];
    return NULL;
}

std::string g_sceneFolder;
bool g_inScene = false;

// Shows one scene (see tests/helpers/scenes.h), once: a scene's own messages do not start another.
void HoldScene(const char* name, HWND window, bool dispatch = true)
{
    if (g_sceneFolder.empty() || g_inScene)
        return;
    g_inScene = true;
    scenes::HoldScene(g_sceneFolder, name, window, 0, dispatch);
    g_inScene = false;
}

using scenes::Click;
using scenes::MoveTo;
using scenes::Settle;

// The splash, half-way.
LRESULT CALLBACK WatchSplash(int code, WPARAM wParam, LPARAM lParam)
{
    CSplashWnd* splash = CSplashWnd::Current();
    if (code == HC_ACTION && splash && splash->Bar().GetPos() >= 60)
    {
        static bool shown = false;
        if (!shown)
        {
            shown = true;
            HoldScene("splash", splash->m_hWnd, false);
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// A run, half-way: the worker waits for this status text to be shown while the picture is taken.
HWND g_statusLabel = NULL;
HWND g_frame = NULL;

LRESULT CALLBACK WatchStatus(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->hwnd == g_statusLabel && call->message == WM_SETTEXT && call->lParam &&
        strcmp(reinterpret_cast<const char*>(call->lParam), "Scanning IE Pages") == 0)
        HoldScene("run", g_frame);
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// The keyboard logger step asks the user to press Enter; answer as the user would, with the key.
BOOL CALLBACK PressEnterOnPrompt(HWND window, LPARAM)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char caption[64] = {0};
    GetWindowTextA(window, caption, sizeof(caption));
    if (processId != GetCurrentProcessId() || strcmp(caption, "Detect Keyboard Logger...") != 0)
        return TRUE;
    SetForegroundWindow(window);
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    return FALSE;
}

void PlayScenes(CMainFrame* frame)
{
    CNavPanel& nav = frame->NavPanel();
    COverallPanel& overall = nav.OverallPanel();
    g_frame = frame->m_hWnd;
    SetForegroundWindow(g_frame);
    Settle(300);
    HoldScene("main", g_frame);

    Click(nav.CategoryList().Item(13).m_hWnd);
    g_statusLabel = overall.StatusLabel().m_hWnd;
    HHOOK statusHook = SetWindowsHookExA(WH_CALLWNDPROCRET, WatchStatus, NULL, GetCurrentThreadId());
    Click(overall.StartButton().m_hWnd);
    DWORD start = GetTickCount();
    while (overall.m_bRunning && GetTickCount() - start < scenes::kTimeoutMs)
    {
        Settle(100);
        EnumWindows(PressEnterOnPrompt, 0);
    }
    UnhookWindowsHookEx(statusHook);
    MoveTo(overall.StartButton().m_hWnd, 50, 16);
    Settle(200);
    HoldScene("finished", g_frame);

    MoveTo(nav.MoreButton().m_hWnd, 50, 10);
    Settle(900);
    HoldScene("tooltip", g_frame);

    Click(nav.MoreButton().m_hWnd);
    MoveTo(nav.CleanerLinks().LoadButton().m_hWnd, 60, 10);
    Settle(200);
    HoldScene("cleaner", g_frame);

    Click(nav.BackupHeader().m_hWnd);
    HWND backups = nav.BackupPanel().BackupList();
    SendMessageA(backups, LB_SETCURSEL, static_cast<WPARAM>(SendMessageA(backups, LB_GETCOUNT, 0, 0) - 1), 0);
    MoveTo(nav.BackupPanel().RestoreButton().m_hWnd, 50, 16);
    Settle(200);
    HoldScene("backup", g_frame);

    frame->PostMessage(WM_CLOSE);
}

class CWindowOnlyApp : public CWinApp
{
public:
    bool m_quitFirst = false;
    bool m_closeAtOnce = false;
    bool m_components = false;

    BOOL InitInstance() override
    {
        if (m_components)
        {
            CoInitialize(NULL);
            m_comStarted = true;
            if (!CreateComponents())
                return FALSE;
        }
        if (m_quitFirst)
            PostQuitMessage(0);
        HHOOK splashHook = NULL;
        if (!g_sceneFolder.empty())
            splashHook = SetWindowsHookExA(WH_GETMESSAGE, WatchSplash, NULL, GetCurrentThreadId());
        BOOL created = CreateMainWindow(this);
        if (splashHook)
            UnhookWindowsHookEx(splashHook);
        if (!created)
            return FALSE;
        if (m_closeAtOnce)
            m_pMainWnd->PostMessage(WM_CLOSE);
        else if (!g_sceneFolder.empty())
            PostThreadMessageA(GetCurrentThreadId(), WM_PLAY_SCENES, 0, 0);
        return TRUE;
    }

    int ExitInstance() override
    {
        ReleaseComponents();
        if (m_comStarted)
            CoUninitialize();
        return CWinApp::ExitInstance();
    }

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->hwnd == NULL && msg->message == WM_PLAY_SCENES)
        {
            PlayScenes(static_cast<CMainFrame*>(m_pMainWnd));
            return TRUE;
        }
        return CWinApp::PreTranslateMessage(msg);
    }

private:
    bool m_comStarted = false;
};
}

int main(int argc, char** argv)
{
    CWindowOnlyApp app;
    app.m_quitFirst = HasOption(argc, argv, "--quit-first");
    app.m_closeAtOnce = HasOption(argc, argv, "--close");
    app.m_components = HasOption(argc, argv, "--components");
    const char* scenes = OptionValue(argc, argv, "--scenes");
    if (scenes)
        g_sceneFolder = scenes;
    HINSTANCE resources = GetModuleHandleA(NULL);
    if (HasOption(argc, argv, "--no-art"))
        resources = LoadLibraryA("gui_noart.dll");
    if (!resources)
        return 2;
    return FwWinMain(&app, resources, SW_SHOW);
}
