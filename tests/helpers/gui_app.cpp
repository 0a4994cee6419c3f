// The main window exactly as start-up makes and shows it, but without the COM components: for
// tests that drive the window from outside the process and for screenshots.
//   gui_app.exe [--quit-first] [--no-art] [--close]
//   --quit-first  a WM_QUIT is already waiting while the frame is made (and the splash shown)
//   --no-art      resources without pictures: no skin, no splash
//   --close       close the window as soon as it is shown
// Ends with the application's exit code.
#include <windows.h>
#include <string.h>

#include "app/sentrova_app.h"
#include "fw/winapp.h"
#include "fw/wnd.h"

namespace
{
bool HasOption(int argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], option) == 0)
            return true;
    return false;
}

class CWindowOnlyApp : public CWinApp
{
public:
    bool m_quitFirst = false;
    bool m_closeAtOnce = false;

    BOOL InitInstance() override
    {
        if (m_quitFirst)
            PostQuitMessage(0);
        if (!CreateMainWindow(this))
            return FALSE;
        if (m_closeAtOnce)
            m_pMainWnd->PostMessage(WM_CLOSE);
        return TRUE;
    }
};
}

int main(int argc, char** argv)
{
    CWindowOnlyApp app;
    app.m_quitFirst = HasOption(argc, argv, "--quit-first");
    app.m_closeAtOnce = HasOption(argc, argv, "--close");
    HINSTANCE resources = GetModuleHandleA(NULL);
    if (HasOption(argc, argv, "--no-art"))
        resources = LoadLibraryA("gui_noart.dll");
    if (!resources)
        return 2;
    return FwWinMain(&app, resources, SW_SHOW);
}
