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

namespace
{
const UINT WM_PLAY_SCENES = WM_APP + 1;
const DWORD kSceneTimeoutMs = 60000;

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

bool FileThere(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string g_sceneFolder;
bool g_inScene = false;

// Shows one scene: paints everything, says where the window is, and keeps the window alive
// until the picture is taken. Inside a hook of the message loop (`dispatch` false) nothing is
// taken from the queue: the loop that called the hook still expects what it saw there.
void HoldScene(const char* name, HWND window, bool dispatch = true)
{
    if (g_sceneFolder.empty() || g_inScene)
        return;
    g_inScene = true;
    RedrawWindow(window, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    RECT rect;
    GetWindowRect(window, &rect);
    std::string base = g_sceneFolder + "\\" + name;
    FILE* ready = fopen((base + ".ready").c_str(), "w");
    if (ready)
    {
        fprintf(ready, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        fclose(ready);
    }
    DWORD start = GetTickCount();
    while (!FileThere(base + ".done") && GetTickCount() - start < kSceneTimeoutMs)
    {
        MSG msg;
        while (dispatch && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!dispatch)
            PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
        Sleep(50);
    }
    g_inScene = false;
}

void Settle(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms)
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

// Moves the pointer onto (x, y) of a control as the mouse would: the control that holds the
// capture sees the move first, then the control under the pointer.
void MoveTo(HWND control, int x, int y)
{
    POINT point = {x, y};
    ClientToScreen(control, &point);
    SetCursorPos(point.x, point.y);
    HWND captured = GetCapture();
    if (captured && captured != control)
    {
        POINT local = point;
        ScreenToClient(captured, &local);
        SendMessageA(captured, WM_MOUSEMOVE, 0, MAKELPARAM(local.x, local.y));
    }
    SendMessageA(control, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

void Click(HWND control, int x = 10, int y = 10)
{
    MoveTo(control, x, y);
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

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
    while (overall.m_bRunning && GetTickCount() - start < kSceneTimeoutMs)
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
