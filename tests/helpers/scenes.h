#pragma once
// For the test programs that hold scenes for the screenshot scripts (tools/lib-screens.sh) and
// play them as a user would: a scene is announced by FOLDER\NAME.ready, holding the window's
// screen rectangle, and held until the script has written FOLDER\NAME.done.

#include <windows.h>
#include <stdio.h>

#include <string>

namespace scenes
{
// How long a scene waits for its picture before the program goes on without it.
const DWORD kTimeoutMs = 60000;

inline bool FileThere(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Serves the thread's messages for `ms`, so that what was asked for is done and painted.
inline void Settle(DWORD ms)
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

// Writes FOLDER\NAME.ready with the window's screen rectangle; returns FOLDER\NAME, to which
// the script adds ".done" once the picture is taken.
inline std::string Announce(const std::string& folder, const char* name, HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    std::string base = folder + "\\" + name;
    FILE* ready = fopen((base + ".ready").c_str(), "w");
    if (ready)
    {
        fprintf(ready, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        fclose(ready);
    }
    return base;
}

// Paints everything, lets it settle for `settleMs`, says where the window is and keeps serving
// messages until the picture is taken. Inside a hook of the message loop (`dispatch` false)
// nothing is taken from the queue: the loop that called the hook still expects what it saw there.
inline void HoldScene(const std::string& folder, const char* name, HWND window, DWORD settleMs,
                      bool dispatch = true)
{
    RedrawWindow(window, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Settle(settleMs);
    std::string base = Announce(folder, name, window);
    DWORD start = GetTickCount();
    while (!FileThere(base + ".done") && GetTickCount() - start < kTimeoutMs)
    {
        if (dispatch)
        {
            Settle(50);
            continue;
        }
        MSG msg;
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
        Sleep(50);
    }
}

// Moves the pointer onto (x, y) of a control as the mouse would: the control that holds the
// capture sees the move first, then the control under the pointer.
inline void MoveTo(HWND control, int x, int y)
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

inline void Click(HWND control, int x = 10, int y = 10)
{
    MoveTo(control, x, y);
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}
}
