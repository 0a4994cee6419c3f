#pragma once
// Step 11 of a run: Internet Explorer's extra toolbar buttons (machine-wide) and context menu
// extensions (current user), recorded without verdicts ("ietoolbarbutton.tmp", log section
// "All IE Toolbar Button & Context Menu").

#include <windows.h>

extern const char kIEExtensionsKey[];   // HKLM, one subkey per toolbar button
extern const char kIEMenuExtKey[];      // HKCU, one subkey per context menu entry

// Always returns 0: the items get no verdicts.
int ScanToolbarButtonsAndMenus(HANDLE hLog);
