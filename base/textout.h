#pragma once
// Writing text to result files and the overall log: formatted into fixed buffers and written
// with their exact length, no terminating zero.

#include <windows.h>
#include <stddef.h>

#include "base/text.h"

// Zero-fills buffer, then formats into it; the text is cut to size - 1 bytes so the buffer
// always ends in a zero. Returns the length of the text.
int FormatText(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));
int FormatTextV(char* buffer, size_t size, const char* format, va_list args);

// Writes strlen(text) bytes. FALSE when the handle is invalid or the write fails.
BOOL WriteText(HANDLE file, const char* text);

// Formats into buffer (as FormatText) and writes the result.
BOOL WriteFormatted(HANDLE file, char* buffer, size_t size, const char* format, ...)
    __attribute__((format(ms_printf, 4, 5)));

// A log section's banner: "\r\n", 20 "=", the title, 20 "=", "\r\n". The first section of a run
// (the process section) has no leading line end.
BOOL WriteSectionBanner(HANDLE log, const char* title, BOOL leadingLineEnd = TRUE);

// Creates or replaces name in the current directory for writing, shared for reading, so a page may
// read a result file while it is written. INVALID_HANDLE_VALUE when it cannot be created.
HANDLE CreateReadableResultFile(const char* name);

// Formats one record into buffer (zero-filled first, as FormatText). A record that does not fit
// is cut but keeps its closing "\r\n", so it cannot swallow the next record. Returns the length.
int FormatLine(char* buffer, size_t size, const char* format, ...) __attribute__((format(ms_printf, 3, 4)));
int FormatLineV(char* buffer, size_t size, const char* format, va_list args);

// FormatLine, then writes the record with its exact length.
BOOL WriteLine(HANDLE file, char* buffer, size_t size, const char* format, ...)
    __attribute__((format(ms_printf, 4, 5)));

// Converts text (may be NULL: empty) into the ANSI code page, cut to size - 1 bytes; out is
// zero-filled first and always terminated.
void ToAnsiText(const wchar_t* text, char* out, size_t size);

// A result file in the current directory (as CreateReadableResultFile), closed by the destructor.
class CResultFile
{
public:
    CResultFile() : m_h(INVALID_HANDLE_VALUE) {}
    ~CResultFile() { Close(); }
    CResultFile(const CResultFile&) = delete;
    CResultFile& operator=(const CResultFile&) = delete;

    BOOL Create(const char* name);
    BOOL IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return m_h; }
    BOOL Write(const char* text) { return WriteText(m_h, text); }
    void Close();

private:
    HANDLE m_h;
};
