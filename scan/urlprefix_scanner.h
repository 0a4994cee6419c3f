#pragma once
// The URL prefix scanner: the default prefix, the prefix list and the machine's and the user's
// style sheet. Writes "ieurlprefix.tmp" and the "All IE URL Prefixes" log section; returns the
// changed default prefix and abnormal style sheets found.

#include <windows.h>

int ScanUrlPrefixes(HANDLE hLog);
