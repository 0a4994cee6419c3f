#pragma once
// The IE page scanner: start, search and search bar addresses of the current user and of the
// machine, each judged by the reference component. Writes "iepage.tmp" and the "All IE Pages"
// log section; returns the addresses found malicious.

#include <windows.h>

int ScanIEPages(HANDLE hLog);

// Whether the value is one the scanner reads: one of its page values of one of its four keys
// (letter case ignored). The page writes no other value, whatever a result line names.
BOOL IsScannedIEPageValue(HKEY root, const char* path, const char* name);
