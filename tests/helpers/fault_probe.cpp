// Test helper: what the fault guard does with the exceptions it must not resume.
//   fault_probe.exe overflow     overflows the stack inside a guard
//   fault_probe.exe raise:CODE   raises the exception CODE (hexadecimal) inside a guard
// The process must end as an unhandled exception ends it; if the guard resumed the exception
// instead, the program prints "RESUMED" and exits with 3.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/fault_guard.h"

namespace
{
const int kResumedExitCode = 3;

volatile int g_stop = 0;   // never set: it only keeps the recursion from looking endless

// Each call keeps a page of its own alive, and the call is not the last thing it does, so the
// compiler can neither flatten the recursion nor drop the frames.
int Recurse(int depth)
{
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (g_stop)
        return depth;
    return Recurse(depth + 1) + page[0];
}

void Overflow(void*)
{
    Recurse(0);
}

void Raise(void* code)
{
    RaiseException(*static_cast<DWORD*>(code), 0, 0, NULL);
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    BOOL completed = TRUE;
    if (strcmp(argv[1], "overflow") == 0)
    {
        completed = RunGuarded(Overflow, NULL);
    }
    else if (strncmp(argv[1], "raise:", 6) == 0)
    {
        DWORD code = strtoul(argv[1] + 6, NULL, 16);
        completed = RunGuarded(Raise, &code);
    }
    else
    {
        return 2;
    }
    printf("RESUMED %d\n", completed);
    return kResumedExitCode;
}
