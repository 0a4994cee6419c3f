#pragma once
// The IE page scanner: start, search and search bar addresses of the current user and of the
// machine, each judged by the reference component. Writes "iepage.tmp" and the "All IE Pages"
// log section; returns the addresses found malicious.

#include <windows.h>

int ScanIEPages(HANDLE hLog);
