#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

namespace
{
// A test process that dies of an exception nothing handles exits under Wine with 0 or 5 at random
// and loses the output it had buffered: CTest would count it as passed, with nothing to read.
// Say what happened and end with a code that fails the test.
LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS* info)
{
    fflush(stdout);
    fprintf(stderr, "unhandled exception 0x%08lx at %p: the test process ends\n", info->ExceptionRecord->ExceptionCode,
            info->ExceptionRecord->ExceptionAddress);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
}

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(ReportUnhandledException);
    testing::InitGoogleTest(&argc, argv);
    // Hardware faults must reach the code under test's own guards, not a catch-all of the runner.
    testing::GTEST_FLAG(catch_exceptions) = false;
    return RUN_ALL_TESTS();
}
