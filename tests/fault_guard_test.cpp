#include <gtest/gtest.h>

#include <windows.h>

#include "base/fault_guard.h"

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
