#pragma once
// The auto-run scanner: everything Windows starts by itself at log-on - the Run keys, the
// delay-loaded shell service objects, the shared task scheduler, the start-up folders and the
// run/load/shell lines of WIN.INI and SYSTEM.INI. Writes "autorun.tmp" and the
// "All Auto-Run Programs" log section; returns the entries found suspicious.

#include <windows.h>

int ScanAutoRun(HANDLE hLog);
