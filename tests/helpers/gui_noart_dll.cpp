// A module without any resources: gui_app.exe --no-art takes its pictures from here, so the
// main window is made without its skin and its splash.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
