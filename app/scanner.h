#pragma once
// The scanner interface: every category's scanner appends its section to the open overall log,
// creates or replaces its result file in the current directory and returns what it found.
// Scanners are called only by the scan driver's worker thread.

#include <windows.h>

typedef int (*ScanFunction)(HANDLE hLog);
