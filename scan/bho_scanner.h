#pragma once
// Step 10 of a run: Internet Explorer's browser helper objects and toolbars with the DLLs that
// implement them, judged by the reference component ("iebhotoolbar.tmp", log section
// "All IE BHOs and Toolbars").

#include <windows.h>

extern const char kHelperObjectsKey[];   // HKLM, one subkey per helper object's class id
extern const char kIEToolbarKey[];       // HKLM, one value per toolbar's class id

// Returns the number of helper objects and toolbars the reference component judged malicious.
int ScanBhoAndToolbars(HANDLE hLog);
