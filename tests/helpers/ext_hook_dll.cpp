// Test helper library: a keyboard hook procedure that does nothing but pass the key on. A program
// that installs it for all threads makes the system load this library into every process that
// receives a key, as a keyboard logger's DLL is loaded.
#include <windows.h>

namespace
{
LRESULT CALLBACK PassKeyOn(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(NULL, code, wParam, lParam);
}
}

// Exported without a calling convention's name decoration: the hook procedure to install.
extern "C" __declspec(dllexport) HOOKPROC ExtKeyboardHookProc()
{
    return PassKeyOn;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
