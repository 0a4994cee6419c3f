#pragma once
// Which Windows family and version the program runs on, from GetVersionExA.

#include <windows.h>

BOOL IsWin9x();     // the platform is not NT
BOOL IsWinNT4();    // NT, major version 4 or lower
BOOL IsWin2000();   // NT 5.0
BOOL IsWinXP();     // NT 5.1
