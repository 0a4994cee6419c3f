#pragma once
// Output pieces shared by the system scanners: result files that pages may read while they are
// written, record lines that stay one line when their fixed buffer cuts them, and system texts
// in UTF-16 brought into the ANSI code page.

#include <windows.h>
#include <stddef.h>

// Creates or replaces name in the current directory for writing, shared for reading.
// INVALID_HANDLE_VALUE when it cannot be created.
HANDLE CreateReadableResultFile(const char* name);

// Formats one record into buffer (zero-filled first, as FormatText). A record that does not fit
// is cut but keeps its closing "\r\n", so it cannot swallow the next record. Returns the length.
int FormatLine(char* buffer, size_t size, const char* format, ...) __attribute__((format(ms_printf, 3, 4)));

// FormatLine, then writes the record with its exact length.
BOOL WriteLine(HANDLE file, char* buffer, size_t size, const char* format, ...)
    __attribute__((format(ms_printf, 4, 5)));

// Converts text (may be NULL: empty) into the ANSI code page, cut to size - 1 bytes; out is
// zero-filled first and always terminated.
void ToAnsiText(const wchar_t* text, char* out, size_t size);
