#include "base/fault_guard.h"

#include <stddef.h>

// How an exception comes back to the guard. GCC has no __try/__except, so the guard gives the
// system a frame-based handler of its own: on the 64-bit build a small assembly function whose
// unwind information names the handler, on the 32-bit build a registration in the thread's chain.
// The system asks that handler about every exception that the guarded code's own handlers leave,
// before anything outside the guard sees it. The handler points the faulting thread's context at
// ResumeInGuard and lets the system continue it there; ResumeInGuard jumps back into RunGuarded.
// A C++ exception of this program's compiler is taken by a catch-all just inside the guard instead,
// as the 32-bit build's C++ exceptions never travel as system exceptions.

namespace
{
// The floating-point control that guarded code may change (a third-party library that unmasks
// exceptions for its own use) and must not leave behind.
struct FloatingPointControl
{
    unsigned short x87;   // control word: exception masks, precision, rounding
    unsigned int sse;     // MXCSR: exception masks, rounding, and its sticky exception flags
};

struct GuardFrame
{
#ifndef _WIN64
    EXCEPTION_REGISTRATION_RECORD registration;   // first: the handler is given its address
#endif
    void* jumpBuffer[5];   // __builtin_setjmp's buffer
    // The thread's chain of exception registrations: the 32-bit system's frame-based handlers,
    // and the frames Wine's own code registers there on both architectures. Frames that the
    // abandoned code registered would stay in it, pointing into stack that is about to be reused.
    EXCEPTION_REGISTRATION_RECORD* exceptionList;
    FloatingPointControl floatingPoint;
};

#ifdef _WIN64
// Where the assembly function below keeps the guard's frame, from its stack pointer.
const size_t kFrameSlotOffset = 32;
#endif

// Every exception that reaches the guard ends the guarded piece, except those that leave nothing
// sound to resume on; they go on to the handlers outside the guard, which end the program:
bool CanResumeInGuard(DWORD code)
{
    switch (code)
    {
    case EXCEPTION_STACK_OVERFLOW:
        // The system reported it on the thread's last guard page, which is now ordinary stack:
        // the thread has no guard page left, so its next overflow would end the process without
        // any exception, and the handler itself runs on the few bytes of stack that remain.
        return false;
    case STATUS_HEAP_CORRUPTION:
        // The heap has found its own structures damaged; everything after would allocate from it.
    case STATUS_STACK_BUFFER_OVERRUN:
        // A stack cookie was overwritten: return addresses on this stack cannot be trusted.
        return false;
    default:
        return true;
    }
}

bool HasSse()
{
#ifdef _WIN64
    return true;
#else
    // Looked up by name: it is missing on the oldest systems, which have no MXCSR either.
    typedef BOOL(WINAPI * IsFeaturePresentFn)(DWORD);
    static const IsFeaturePresentFn isFeaturePresent = reinterpret_cast<IsFeaturePresentFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "IsProcessorFeaturePresent")));
    return isFeaturePresent && isFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE);
#endif
}

void SaveFloatingPoint(FloatingPointControl* saved)
{
    __asm__ volatile("fnstcw %0" : "=m"(saved->x87));
    saved->sse = 0;
    if (HasSse())
        __asm__ volatile("stmxcsr %0" : "=m"(saved->sse));
}

// The thread resumes with the floating-point state of the fault: an unmasked x87 exception may
// still be pending there. Clearing it comes first (without waiting for it), before the control
// that would raise it at the next x87 instruction is loaded.
void RestoreFloatingPoint(const FloatingPointControl& saved)
{
    __asm__ volatile("fnclex");
    __asm__ volatile("fldcw %0" : : "m"(saved.x87));
    if (HasSse())
        __asm__ volatile("ldmxcsr %0" : : "m"(saved.sse));
}

// Read straight from the thread's segment: the header's NtCurrentTeb trips GCC's bounds check.
EXCEPTION_REGISTRATION_RECORD*& ThreadExceptionList()
{
    NT_TIB* tib;
#ifdef _WIN64
    __asm__("movq %%gs:0x30, %0" : "=r"(tib));
#else
    __asm__("movl %%fs:0x18, %0" : "=r"(tib));
#endif
    return tib->ExceptionList;
}

// Entered instead of the faulting instruction, with the guard's frame as its argument (in a
// register on both builds, so nothing is written to the stack before the system continues).
__attribute__((noinline, noreturn)) void
#ifndef _WIN64
    __attribute__((fastcall))
#endif
    ResumeInGuard(GuardFrame* frame)
{
    __builtin_longjmp(frame->jumpBuffer, 1);
}

GuardFrame* FrameOf(void* establisherFrame)
{
#ifdef _WIN64
    return *reinterpret_cast<GuardFrame**>(static_cast<char*>(establisherFrame) + kFrameSlotOffset);
#else
    return reinterpret_cast<GuardFrame*>(establisherFrame);
#endif
}
}

// A C++ exception of this program's compiler, with its frames unwound as the language does.
extern "C" BOOL SentrovaCallCatching(GuardedFunction fn, void* context)
{
    try
    {
        fn(context);
        return TRUE;
    }
    catch (...)
    {
        return FALSE;
    }
}

// The system calls it for every exception that passes the guard, and again while a frame outside
// is unwound through it.
extern "C" EXCEPTION_DISPOSITION NTAPI SentrovaGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                           CONTEXT* context, void*)
{
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    if (!CanResumeInGuard(record->ExceptionCode))
        return ExceptionContinueSearch;

    // The code that raised the exception is never returned to, so whether it could be continued
    // does not matter. A C++ throw of another compiler raises its exception as non-continuable; with
    // the flag left, the system would refuse to continue and raise a new exception instead.
    record->ExceptionFlags &= ~static_cast<DWORD>(EXCEPTION_NONCONTINUABLE);

    // Continue the thread in ResumeInGuard, on its own stack a little below the fault, laid out
    // as if ResumeInGuard had just been called (aligned, return address slot reserved).
    GuardFrame* frame = FrameOf(establisherFrame);
#ifdef _WIN64
    DWORD64 stack = (context->Rsp - 512) & ~static_cast<DWORD64>(15);
    context->Rsp = stack - 8;
    context->Rip = reinterpret_cast<DWORD64>(&ResumeInGuard);
    context->Rcx = reinterpret_cast<DWORD64>(frame);
#else
    DWORD stack = (context->Esp - 512) & ~static_cast<DWORD>(15);
    context->Esp = stack - 4;
    context->Eip = reinterpret_cast<DWORD>(&ResumeInGuard);
    context->Ecx = reinterpret_cast<DWORD>(frame);
#endif
    return ExceptionContinueExecution;
}

#ifdef _WIN64
// BOOL SentrovaCallGuarded(GuardedFunction fn, void* context, GuardFrame* frame): calls
// SentrovaCallCatching(fn, context) in a frame whose unwind information names the guard's
// handler, and keeps frame where the handler finds it (above the callee's home area).
extern "C" BOOL SentrovaCallGuarded(GuardedFunction fn, void* context, GuardFrame* frame);
__asm__(".text\n"
        ".globl SentrovaCallGuarded\n"
        ".def SentrovaCallGuarded; .scl 2; .type 32; .endef\n"
        ".seh_proc SentrovaCallGuarded\n"
        "SentrovaCallGuarded:\n"
        "    subq $56, %rsp\n"
        "    .seh_stackalloc 56\n"
        "    .seh_endprologue\n"
        "    .seh_handler SentrovaGuardHandler, @except\n"
        "    movq %r8, 32(%rsp)\n"
        "    call SentrovaCallCatching\n"
        "    nop\n"
        "    addq $56, %rsp\n"
        "    ret\n"
        ".seh_endproc\n");
#else
// The registration is the frame's first member: the handler is given its address.
static BOOL SentrovaCallGuarded(GuardedFunction fn, void* context, GuardFrame* frame)
{
    frame->registration.Next = ThreadExceptionList();
    frame->registration.Handler = SentrovaGuardHandler;
    ThreadExceptionList() = &frame->registration;
    BOOL completed = SentrovaCallCatching(fn, context);
    ThreadExceptionList() = frame->registration.Next;
    return completed;
}
#endif

BOOL RunGuarded(GuardedFunction fn, void* context)
{
    GuardFrame frame;
    frame.exceptionList = ThreadExceptionList();
    SaveFloatingPoint(&frame.floatingPoint);
    if (__builtin_setjmp(frame.jumpBuffer) == 0)
        return SentrovaCallGuarded(fn, context, &frame);
    // The frames of fn are gone: put back what they may have left in the thread's own state.
    ThreadExceptionList() = frame.exceptionList;
    RestoreFloatingPoint(frame.floatingPoint);
    return FALSE;
}
