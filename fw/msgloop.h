#pragma once
// The framework's one message loop. The application's loop (CWinApp::Run), a modal property
// sheet, a wait inside a handler (the main frame waiting for its splash) and the wait for a
// worker thread all run in FwPump, so they keep the same rules:
//
// - A message is taken with GetMessage, offered to the application's PreTranslateMessage
//   (AfxPreTranslateMessage when there is no application object), then translated and
//   dispatched.
// - Idle work: whenever the queue is empty the application's OnIdle runs with 0, 1, 2, ...
//   until it returns FALSE. A new round starts only after a message that means something
//   happened (CWinApp::IsIdleMessage): not after paint messages, caret blinks or mouse moves
//   that did not move.
// - WM_QUIT ends the loop. Its code becomes the application's m_nExitCode, and a nested loop
//   posts it again so that the loop outside ends as well.
// - GetMessage failing (-1, for example for a filter window that no longer exists) ends the
//   loop as FW_PUMP_FAILED, with a developer trace: its MSG holds nothing to dispatch, and the
//   same call would only fail again.
// - The condition is tested before every message is taken. It must become true through a
//   message this thread takes (a handler, a timer): a thread that makes it true from outside
//   posts a message (WM_NULL will do) afterwards.
//
// Serving only sent messages (sentOnly) is the wait for another thread that sends messages to
// this thread's windows: those are handled, the queue is left alone (no input is acted on while
// waiting, no idle work), and the loop ends when `waitFor` is signalled.
//
//     // inside a handler: keep the windows working until the splash has finished
//     FwPumpUntil([] { return g_bSplashDone != 0; });
#include <windows.h>

enum FwPumpEnd {
    FW_PUMP_DONE,     // the condition holds (or waitFor was signalled)
    FW_PUMP_QUIT,     // WM_QUIT was taken (and, for a nested loop, posted again)
    FW_PUMP_FAILED    // no message could be taken, or the wait failed
};

typedef bool (*FwPumpCondition)(void* context);

struct FwPumpSpec {
    FwPumpCondition done;   // NULL: no condition
    void* context;          // for done and every
    BOOL nested;            // a loop inside another: WM_QUIT is posted again for that one
    HWND hWndFilter;        // NULL: every message of the thread; else that window's and its children's
    BOOL sentOnly;          // only messages other threads send; needs waitFor
    HANDLE waitFor;         // sentOnly: the loop ends when it is signalled
    void (*every)(void* context);   // sentOnly: called after every periodMs of waiting
    DWORD periodMs;
};

FwPumpEnd FwPump(const FwPumpSpec& spec);

// One message as the loop takes it: waits for it, offers it to PreTranslateMessage and
// dispatches it. 1: dispatched; 0: WM_QUIT (its code is also stored as the application's
// m_nExitCode); -1: GetMessage failed (traced; nothing dispatched).
int FwPumpMessage(MSG* pMsg, HWND hWndFilter = NULL);

// A nested loop that keeps this thread's windows working until done(context) holds.
FwPumpEnd FwPumpUntil(FwPumpCondition done, void* context, HWND hWndFilter = NULL);

// The same with any callable: FwPumpUntil([&] { return m_bFinished; }).
template <class Condition>
FwPumpEnd FwPumpUntil(Condition done, HWND hWndFilter = NULL)
{
    return FwPumpUntil([](void* context) { return static_cast<bool>((*static_cast<Condition*>(context))()); },
                       &done, hWndFilter);
}
