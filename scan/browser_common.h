#pragma once
// What the start-up and browser scanners share: the sizes they read registry data at, and their
// two outputs.

#include <windows.h>
#include <stdarg.h>
#include <stddef.h>

#include "base/listed_text.h"

enum
{
    LISTED_NAME_SIZE = 100,   // value names of up to 99 characters
    LISTED_DATA_LIMIT = 260,  // value data of up to 260 bytes
    LISTED_DATA_SIZE = LISTED_DATA_LIMIT + 1,   // stored data need not end in a zero
    INI_LINE_SIZE = 1024,     // one WIN.INI or SYSTEM.INI line with its line end
    // Room for the longest line written: a whole INI line in its listed form (every byte escaped),
    // with its own line end, its label and the closing line end.
    SCAN_OUTPUT_LINE_SIZE = LISTED_TEXT_SIZE + 2 + 64
};

// A scanner's two outputs: lines of its log section and lines of its result file, each
// formatted into one fixed buffer and written with its exact length. A line that does not fit is
// cut but keeps its closing line end (FormatLine), so it cannot run into the next. Writes to an
// invalid handle fail silently. Text read from the machine goes in as its listed form
// (CListedText), never raw.
class CScanOutput
{
public:
    CScanOutput(HANDLE log, HANDLE result);
    CScanOutput(const CScanOutput&) = delete;
    CScanOutput& operator=(const CScanOutput&) = delete;

    void Log(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
    void Result(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

private:
    void Write(HANDLE file, const char* format, va_list args);

    HANDLE m_log;
    HANDLE m_result;
    char m_line[SCAN_OUTPUT_LINE_SIZE];
};
