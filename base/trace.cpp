#include "base/trace.h"

#include <stdarg.h>
#include <stdio.h>

void TraceLine(const char* format, ...)
{
    DWORD lastError = GetLastError();
    char line[512] = "Sentrova: ";
    const size_t prefixLength = 10;
    va_list args;
    va_start(args, format);
    int written = _vsnprintf(line + prefixLength, sizeof(line) - prefixLength - 2, format, args);
    va_end(args);
    // _vsnprintf leaves no terminator when the text is cut: end the line in any case.
    size_t length = written < 0 ? sizeof(line) - 2 : prefixLength + static_cast<size_t>(written);
    if (length > sizeof(line) - 2)
        length = sizeof(line) - 2;
    line[length] = '\n';
    line[length + 1] = '\0';
    OutputDebugStringA(line);
    SetLastError(lastError);
}
