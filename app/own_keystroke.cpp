#include "app/own_keystroke.h"

namespace
{
const char kWindowClass[] = "SentrovaOwnKeystroke";
const DWORD kDeliveryTimeoutMs = 2000;
// Repeat count 1 and the Enter key's scan code; the key-up also has the previous-state and
// transition bits, as the keyboard driver sets them.
const LPARAM kEnterDown = 0x001C0001;
const LPARAM kEnterUp = static_cast<LPARAM>(0xC01C0001u);

volatile LONG g_delivered = 0;

LRESULT CALLBACK KeystrokeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYUP && wParam == VK_RETURN)
        InterlockedExchange(&g_delivered, 1);
    return DefWindowProcA(window, message, wParam, lParam);
}

BOOL RegisterWindowClass()
{
    WNDCLASSA windowClass;
    if (GetClassInfoA(GetModuleHandleA(NULL), kWindowClass, &windowClass))
        return TRUE;
    ZeroMemory(&windowClass, sizeof(windowClass));
    windowClass.lpfnWndProc = KeystrokeWindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassA(&windowClass) != 0;
}

HWND CreateKeystrokeWindow()
{
    if (!RegisterWindowClass())
        return NULL;
    return CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleA(NULL), NULL);
}

// Takes the messages as a message loop does: a hook on the queue sees the key being taken, and
// translating it makes the character message a typed Enter makes.
void ServeUntilDelivered(DWORD deadline)
{
    while (!g_delivered)
    {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (g_delivered)
            return;
        DWORD now = GetTickCount();
        if (static_cast<LONG>(deadline - now) <= 0)
            return;
        MsgWaitForMultipleObjects(0, NULL, FALSE, deadline - now, QS_ALLINPUT);
    }
}
}

BOOL PrepareOwnKeystroke()
{
    HWND window = CreateKeystrokeWindow();
    if (!window)
        return FALSE;
    DestroyWindow(window);
    return TRUE;
}

void SendOwnKeystroke()
{
    InterlockedExchange(&g_delivered, 0);
    HWND window = CreateKeystrokeWindow();
    if (!window)
        return;
    if (PostMessageA(window, WM_KEYDOWN, VK_RETURN, kEnterDown) && PostMessageA(window, WM_KEYUP, VK_RETURN, kEnterUp))
        ServeUntilDelivered(GetTickCount() + kDeliveryTimeoutMs);
    DestroyWindow(window);
}

BOOL OwnKeystrokeWasDelivered()
{
    return g_delivered != 0;
}
