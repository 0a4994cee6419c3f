/*
 * Runs every message loop of the framework in one of two modes chosen by FwPumpSpec::sentOnly.
 * ServeQueue takes, pre-translates and dispatches queued messages through FwPumpMessage, with
 * rounds of idle work in between. ServeSentMessages blocks in MsgWaitForMultipleObjects and lets
 * only messages sent from other threads through. Both test the caller's condition before each
 * wait, and FwPumpUntil is the nested, queue-serving form that handlers use.
 */
#include "fw/msgloop.h"

#include "base/trace.h"
#include "fw/winapp.h"
#include "fw/wnd.h"

namespace {

// The wait for another thread: its sent messages are handled as they come, posted ones stay
// queued for the loop that runs after the wait.
FwPumpEnd ServeSentMessages(const FwPumpSpec& spec)
{
    HANDLE handles[1] = { spec.waitFor };
    // With no handle the wait list is empty, so only the condition or a failed wait can end the
    // loop.
    DWORD count = spec.waitFor != NULL ? 1 : 0;
    DWORD timeout = spec.every != NULL ? spec.periodMs : INFINITE;
    for (;;) {
        if (spec.done != NULL && spec.done(spec.context))
            return FW_PUMP_DONE;
        // QS_SENDMESSAGE wakes the wait only for sent messages, so posted input never interrupts
        // it; WAIT_OBJECT_0 + count is then the "messages arrived" result.
        DWORD result = ::MsgWaitForMultipleObjects(count, handles, FALSE, timeout, QS_SENDMESSAGE);
        if (count == 1 && result == WAIT_OBJECT_0)
            return FW_PUMP_DONE;
        if (result == WAIT_TIMEOUT && spec.every != NULL) {
            spec.every(spec.context);
            continue;
        }
        if (result == WAIT_OBJECT_0 + count) {
            MSG msg;
            ::PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);   // runs the sent ones, leaves the rest
            continue;
        }
        SV_TRACE("message loop: waiting for handle %p failed (error %lu)", spec.waitFor, ::GetLastError());
        return FW_PUMP_FAILED;
    }
}

FwPumpEnd ServeQueue(const FwPumpSpec& spec)
{
    CWinApp* pApp = AfxGetApp();
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        if (spec.done != NULL && spec.done(spec.context))
            return FW_PUMP_DONE;
        MSG msg;
        // The queue is peeked without removing anything, and OnIdle runs only while it is empty,
        // with a rising count. Example: an OnIdle that returns TRUE for 0 and 1 and FALSE for 2
        // runs three times, after which FwPumpMessage blocks until a message comes.
        if (idle && pApp != NULL && !::PeekMessageA(&msg, spec.hWndFilter, 0, 0, PM_NOREMOVE)) {
            if (!pApp->OnIdle(idleCount++))
                idle = FALSE;
            continue;
        }
        int taken = FwPumpMessage(&msg, spec.hWndFilter);
        if (taken < 0)
            return FW_PUMP_FAILED;
        if (taken == 0) {
            // FwPumpMessage has already stored the code in m_nExitCode; reposting it makes the
            // loop outside take a WM_QUIT with the same code.
            if (spec.nested)
                ::PostQuitMessage(static_cast<int>(msg.wParam));
            return FW_PUMP_QUIT;
        }
        // Only a message that counts as activity restarts idle work, from count 0.
        if (pApp != NULL && pApp->IsIdleMessage(&msg)) {
            idle = TRUE;
            idleCount = 0;
        }
    }
}

} // namespace

int FwPumpMessage(MSG* pMsg, HWND hWndFilter)
{
    BOOL taken = ::GetMessageA(pMsg, hWndFilter, 0, 0);
    // GetMessage returns a BOOL that is -1 on failure, so this is tested before the zero (WM_QUIT)
    // case.
    if (taken == -1) {
        SV_TRACE("message loop: GetMessage failed for window %p (error %lu)", static_cast<void*>(hWndFilter),
                 ::GetLastError());
        return -1;
    }
    CWinApp* pApp = AfxGetApp();
    if (!taken) {
        if (pApp != NULL)
            pApp->m_nExitCode = static_cast<int>(pMsg->wParam);
        return 0;
    }
    BOOL handled = pApp != NULL ? pApp->PreTranslateMessage(pMsg) : AfxPreTranslateMessage(pMsg);
    if (!handled) {
        ::TranslateMessage(pMsg);
        ::DispatchMessageA(pMsg);
    }
    return 1;
}

FwPumpEnd FwPump(const FwPumpSpec& spec)
{
    return spec.sentOnly ? ServeSentMessages(spec) : ServeQueue(spec);
}

FwPumpEnd FwPumpUntil(FwPumpCondition done, void* context, HWND hWndFilter)
{
    // The zeroed spec leaves sentOnly FALSE, which selects ServeQueue; nested is TRUE so a WM_QUIT
    // taken here is passed on to the loop outside.
    FwPumpSpec spec = {};
    spec.done = done;
    spec.context = context;
    spec.nested = TRUE;
    spec.hWndFilter = hWndFilter;
    return FwPump(spec);
}
