#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/fault_guard.h"
#include "tests/testutil.h"

namespace
{
void WriteThroughNull(void*)
{
    volatile int* nowhere = NULL;
    *nowhere = 42;
}

void DivideByZero(void* result)
{
    volatile int zero = 0;
    *static_cast<int*>(result) = 100 / zero;
}

void ExecuteIllegalInstruction(void*)
{
    __asm__ volatile("ud2");
}

void Breakpoint(void*)
{
    __asm__ volatile("int3");
}

const unsigned int kSseDivideByZeroMask = 0x200;
const unsigned short kX87DivideByZeroMask = 0x4;

// Unmasks division by zero for SSE arithmetic, as a library may for its own use, and divides.
void SseDivideByZero(void* result)
{
    unsigned int mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr &= ~kSseDivideByZeroMask;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
    volatile double one = 1.0;
    volatile double zero = 0.0;
    *static_cast<double*>(result) = one / zero;
}

// The same with the x87 unit, whose exception is raised by the next x87 instruction.
void X87DivideByZero(void* result)
{
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control &= ~kX87DivideByZeroMask;
    __asm__ volatile("fldcw %0" : : "m"(control));
    volatile long double one = 1.0L;
    volatile long double zero = 0.0L;
    long double quotient = one / zero;
    __asm__ volatile("fwait");
    *static_cast<double*>(result) = static_cast<double>(quotient);
}

// Nothing catches it: it leaves the thread as any unhandled exception does.
void ThrowCppException(void*)
{
    throw 42;
}

// How a C++ throw of the other common compiler raises its exception: code "msc", non-continuable.
void RaiseForeignCppException(void*)
{
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, NULL);
}

void RaiseNonContinuable(void*)
{
    RaiseException(0xE0000001, EXCEPTION_NONCONTINUABLE, 0, NULL);
}

void RaiseContinuable(void*)
{
    RaiseException(0xE0000002, 0, 0, NULL);
}

EXCEPTION_DISPOSITION PassOn(EXCEPTION_RECORD*, void*, CONTEXT*, void*)
{
    return ExceptionContinueSearch;
}

// GCC's bounds check misreads the header's segment access in NtCurrentTeb.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
EXCEPTION_REGISTRATION_RECORD*& ThreadExceptionList()
{
    return reinterpret_cast<NT_TIB*>(NtCurrentTeb())->ExceptionList;
}
#pragma GCC diagnostic pop

// As a system function's own handler frame looks when a callback it made faults: registered in the
// thread's chain, passing the exception on.
void FaultInsideRegisteredFrame(void*)
{
    EXCEPTION_REGISTRATION_RECORD frame;
    frame.Next = ThreadExceptionList();
    frame.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(reinterpret_cast<void*>(PassOn));
    ThreadExceptionList() = &frame;
    __asm__ volatile("" : : : "memory");   // the record is read by the system, not by this code
    volatile int* nowhere = NULL;
    *nowhere = 42;
    ThreadExceptionList() = frame.Next;   // not reached: the fault leaves the frame registered
}

struct FloatingPointControl
{
    unsigned short x87;
    unsigned int sse;
    bool operator==(const FloatingPointControl& other) const { return x87 == other.x87 && sse == other.sse; }
};

FloatingPointControl CurrentFloatingPointControl()
{
    FloatingPointControl control;
    __asm__ volatile("fnstcw %0" : "=m"(control.x87));
    __asm__ volatile("stmxcsr %0" : "=m"(control.sse));
    return control;
}

void Increment(void* counter)
{
    ++*static_cast<int*>(counter);
}

void FaultInsideNestedGuard(void* outcome)
{
    // The inner guard takes the fault; the outer function goes on and finishes.
    *static_cast<BOOL*>(outcome) = RunGuarded(WriteThroughNull, NULL);
}

DWORD WINAPI GuardOnWorker(void* outcome)
{
    *static_cast<BOOL*>(outcome) = RunGuarded(WriteThroughNull, NULL);
    return 0;
}
}

TEST(FaultGuard, CatchesHardwareFaultsAndGoesOn)
{
    int unused = 0;
    EXPECT_FALSE(RunGuarded(WriteThroughNull, NULL));
    EXPECT_FALSE(RunGuarded(DivideByZero, &unused));
    // The same thread keeps working, guarded or not.
    int counter = 0;
    EXPECT_TRUE(RunGuarded(Increment, &counter));
    Increment(&counter);
    EXPECT_EQ(2, counter);
}

// Every exception that nothing handles ends the guarded piece only; the thread goes on with the
// exception chain and floating-point control it had when it entered the guard.
TEST(FaultGuard, ResumesEveryExceptionThatCanBeResumed)
{
    const struct
    {
        const char* name;
        GuardedFunction fn;
    } cases[] = {
        {"access violation", WriteThroughNull},
        {"integer division by zero", DivideByZero},
        {"illegal instruction", ExecuteIllegalInstruction},
        {"breakpoint", Breakpoint},
        {"SSE division by zero, unmasked", SseDivideByZero},
        {"x87 division by zero, unmasked", X87DivideByZero},
        {"C++ exception of this compiler", ThrowCppException},
        {"C++ exception of another compiler (non-continuable)", RaiseForeignCppException},
        {"non-continuable software exception", RaiseNonContinuable},
        {"continuable software exception", RaiseContinuable},
        {"fault inside a registered handler frame", FaultInsideRegisteredFrame},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FloatingPointControl before = CurrentFloatingPointControl();
        EXCEPTION_REGISTRATION_RECORD* const chain = ThreadExceptionList();
        double result = 0.0;
        EXPECT_FALSE(RunGuarded(c.fn, &result));
        EXPECT_TRUE(before == CurrentFloatingPointControl());
        EXPECT_EQ(chain, ThreadExceptionList());

        // The thread goes on: guarded, unguarded, and with the arithmetic that just faulted.
        int counter = 0;
        EXPECT_TRUE(RunGuarded(Increment, &counter));
        Increment(&counter);
        EXPECT_EQ(2, counter);
        volatile double zero = 0.0;
        EXPECT_GT(1.0 / zero, 1e308);
    }
}

// What leaves nothing sound to resume on ends the program as without a guard. fault_probe.exe
// exits with 3 when its guard resumed the exception.
TEST(FaultGuard, ExceptionsThatCannotBeResumedEndTheProgram)
{
    const int kResumed = 3;
    const struct
    {
        const char* mode;
        int exitCode;
    } cases[] = {
        {"raise:C00000FD", static_cast<int>(EXCEPTION_STACK_OVERFLOW)},
        {"raise:C0000374", static_cast<int>(STATUS_HEAP_CORRUPTION)},
        {"raise:C0000409", static_cast<int>(STATUS_STACK_BUFFER_OVERRUN)},
        {"raise:E0000001", kResumed},   // any other code is resumed
    };
    const std::string probe = "\"" + testutil::BinDir() + "\\fault_probe.exe\" ";
    for (const auto& c : cases)
        EXPECT_EQ(c.exitCode, testutil::RunProcess(probe + c.mode)) << c.mode;

    // A real overflow: Windows reports it with the overflow's code; Wine, whose dispatcher finds no
    // stack left to call any handler on, ends the process at once.
    const int overflow = testutil::RunProcess(probe + "overflow");
    EXPECT_NE(kResumed, overflow);
    EXPECT_NE(-1, overflow);
}

TEST(FaultGuard, NestedGuardsKeepTheirOwnFaults)
{
    BOOL innerCompleted = TRUE;
    EXPECT_TRUE(RunGuarded(FaultInsideNestedGuard, &innerCompleted));
    EXPECT_FALSE(innerCompleted);
}

TEST(FaultGuard, WorksOnAWorkerThread)
{
    BOOL completed = TRUE;
    HANDLE thread = CreateThread(NULL, 0, GuardOnWorker, &completed, 0, NULL);
    ASSERT_TRUE(thread != NULL);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    DWORD exitCode = 1;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    EXPECT_EQ(0u, exitCode);
    EXPECT_FALSE(completed);
}
