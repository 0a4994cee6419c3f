/*
 * Formats each log or result line into the one buffer the object owns and writes it to the chosen
 * handle.
 */
#include "scan/browser_common.h"

#include <string.h>

#include "base/textout.h"

CScanOutput::CScanOutput(HANDLE log, HANDLE result) : m_log(log), m_result(result)
{
    memset(m_line, 0, sizeof(m_line));
}

void CScanOutput::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(m_log, format, args);
    va_end(args);
}

void CScanOutput::Result(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(m_result, format, args);
    va_end(args);
}

void CScanOutput::Write(HANDLE file, const char* format, va_list args)
{
    // The buffer is reused: each line overwrites the previous one before it is written.
    FormatLineV(m_line, sizeof(m_line), format, args);
    WriteText(file, m_line);
}
