#pragma once
// The processes Windows cannot run without: the session manager (smss.exe), the Windows
// subsystem (csrss.exe), the start-up and logon processes (wininit.exe, winlogon.exe), the service
// manager (services.exe) and the local security authority (lsass.exe). Ending one of them brings
// the machine down (a blue screen on Windows XP). They are recognised by their image in the system
// folder together with their name: a program elsewhere that merely calls itself "lsass.exe" is not
// one of them.
//
// Plain functions without shared state; any thread.

#include <windows.h>

// Whether imagePath, as a caller or the system spells it (also "\??\C:\..." and
// "\SystemRoot\System32\..."), is the image of one of these processes.
BOOL IsCriticalSystemImage(const char* imagePath);
