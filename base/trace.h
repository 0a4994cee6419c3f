#pragma once
// Developer traces at the places where a scan or a repair gives up without a word to the user
// (a result file that cannot be created, a key that cannot be opened, a handle table that cannot
// be read). The user sees nothing: the text goes to OutputDebugStringA, which Windows shows only
// to an attached debugger or a debug-output viewer, and Wine prints only with its debug channel
// enabled (WINEDEBUG=+debugstr). Build with SENTROVA_NO_TRACE to leave the calls out entirely.
//
//   SV_TRACE("autorun: cannot create %s (error %lu)", name, GetLastError());

#include <windows.h>

// Formats one line ("Sentrova: " + text + "\n") and hands it to OutputDebugStringA. Keeps the
// caller's last-error value, so a trace may sit between a failing call and its GetLastError.
void TraceLine(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

#ifdef SENTROVA_NO_TRACE
#define SV_TRACE(...) ((void)0)
#else
#define SV_TRACE(...) TraceLine(__VA_ARGS__)
#endif
