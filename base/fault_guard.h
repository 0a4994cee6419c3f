#pragma once
// Running a piece of code so that a hardware fault inside it (access violation, illegal
// instruction, integer division by zero, ...) ends only that piece, not the process.
// GCC has no __try/__except; faults that nothing else handles reach the process's top-level
// exception filter, which resumes the faulting thread in the guard instead.

#include <windows.h>

typedef void (*GuardedFunction)(void* context);

// Calls fn(context). TRUE when it returned normally; FALSE when a fault inside it was caught.
// After a fault the frames of fn are abandoned as they are: nothing they own is released, so
// guard only code whose leaks are acceptable next to a crash. Guards nest per thread.
BOOL RunGuarded(GuardedFunction fn, void* context);
