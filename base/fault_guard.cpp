#include "base/fault_guard.h"

namespace
{
struct GuardFrame
{
    void* jumpBuffer[5];   // __builtin_setjmp's buffer
    GuardFrame* outer;
};

DWORD g_guardSlot = TLS_OUT_OF_INDEXES;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = NULL;
volatile LONG g_filterState = 0;   // 0 not installed, 1 installing, 2 installed

bool IsRecoverableFault(DWORD code)
{
    switch (code)
    {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return true;
    default:
        // A stack overflow leaves no stack to resume on; everything else is not ours to hide.
        return false;
    }
}

GuardFrame* CurrentFrame()
{
    return g_guardSlot == TLS_OUT_OF_INDEXES ? NULL : static_cast<GuardFrame*>(TlsGetValue(g_guardSlot));
}

// Entered instead of the faulting instruction: jumps back into RunGuarded.
__attribute__((noinline, noreturn)) void ResumeInGuard()
{
    __builtin_longjmp(CurrentFrame()->jumpBuffer, 1);
}

LONG WINAPI GuardFilter(EXCEPTION_POINTERS* info)
{
    DWORD lastError = GetLastError();
    GuardFrame* frame = CurrentFrame();
    SetLastError(lastError);
    if (!frame || !IsRecoverableFault(info->ExceptionRecord->ExceptionCode))
        return g_previousFilter ? g_previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;

    // Continue the thread in ResumeInGuard, on its own stack a little below the fault, laid out
    // as if ResumeInGuard had just been called (aligned, return address slot reserved).
    CONTEXT* context = info->ContextRecord;
#ifdef _WIN64
    DWORD64 stack = (context->Rsp - 512) & ~static_cast<DWORD64>(15);
    context->Rsp = stack - 8;
    context->Rip = reinterpret_cast<DWORD64>(&ResumeInGuard);
#else
    DWORD stack = (context->Esp - 512) & ~static_cast<DWORD>(15);
    context->Esp = stack - 4;
    context->Eip = reinterpret_cast<DWORD>(&ResumeInGuard);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

void InstallFilterOnce()
{
    if (g_filterState == 2)
        return;
    if (InterlockedCompareExchange(&g_filterState, 1, 0) == 0)
    {
        g_guardSlot = TlsAlloc();
        g_previousFilter = SetUnhandledExceptionFilter(GuardFilter);
        InterlockedExchange(&g_filterState, 2);
        return;
    }
    while (g_filterState != 2)
        Sleep(0);
}
}

BOOL RunGuarded(GuardedFunction fn, void* context)
{
    InstallFilterOnce();
    if (g_guardSlot == TLS_OUT_OF_INDEXES)
    {
        fn(context);
        return TRUE;
    }
    GuardFrame frame;
    frame.outer = CurrentFrame();
    TlsSetValue(g_guardSlot, &frame);
    BOOL completed;
    if (__builtin_setjmp(frame.jumpBuffer) == 0)
    {
        fn(context);
        completed = TRUE;
    }
    else
    {
        completed = FALSE;
    }
    TlsSetValue(g_guardSlot, frame.outer);
    return completed;
}
