#pragma once
// The IE restriction scanner: policy values that hide browser option tabs or lock the home page
// and messaging settings of the current user. Writes "ierestriction.tmp" and the
// "All IE Restrictions" log section; returns the restrictions found.

#include <windows.h>

int ScanIERestrictions(HANDLE hLog);
