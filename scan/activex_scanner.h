#pragma once
// Step 12 of a run: the ActiveX controls in the browser's download folder (named by the value
// "ActiveXCache"): classes named by ".inf" files, and the classes whose registered server is a
// DLL, OCX or EXE file of the folder, judged by the reference component ("activex.tmp", log
// section "All Installed ActiveX").

#include <windows.h>

extern const char kInternetSettingsKey[];   // HKLM, holds "ActiveXCache"
extern const char kActiveXCacheValue[];     // "ActiveXCache"

// Returns the number of findings the reference component judged malicious.
int ScanActiveX(HANDLE hLog);
