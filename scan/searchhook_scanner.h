#pragma once
// The URL search hook scanner: every hook of the current user with its DLL; any hook but the
// Windows default one is abnormal, and a missing default hook is reported. Writes
// "ieurlsearchhook.tmp" and the "All IE Url Search Hook" log section.

#include <windows.h>

int ScanUrlSearchHooks(HANDLE hLog);
