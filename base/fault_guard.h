#pragma once
// Running a piece of code so that an exception inside it that the piece does not handle itself
// ends only that piece, not the process: hardware faults (access violation, illegal instruction,
// integer or floating-point division by zero, ...), breakpoints, and software exceptions such as
// a C++ exception that a third-party library lets escape, whichever compiler built it. A stack
// overflow is not resumed (fault_guard.cpp says why): it ends the program as without a guard.

#include <windows.h>

typedef void (*GuardedFunction)(void* context);

// Calls fn(context). TRUE when it returned normally; FALSE when an exception inside it was caught.
// After a system exception the frames of fn are abandoned as they are: nothing they own is
// released (no destructor runs, a foreign C++ exception object is not destroyed), so guard only
// code whose leaks are acceptable next to a crash. A C++ exception of this program's own compiler
// unwinds them as the language does. What the thread itself keeps is put back as it was when the
// guard was entered: its chain of exception registrations and its floating-point control
// (exception masks, rounding, precision), with no floating-point exception left pending.
// Guards nest and work on any thread; the innermost one takes the exception.
BOOL RunGuarded(GuardedFunction fn, void* context);
