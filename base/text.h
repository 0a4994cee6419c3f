#pragma once
// Copying text into fixed-size character buffers: the one bounded copy every layer uses (the
// framework, the skinned controls, the scanners and the COM components alike). Header-only, so
// the components can use it without linking any of the program's libraries.

#include <stddef.h>
#include <string.h>

// Copies at most size - 1 bytes of source and always terminates; never writes past size. A NULL
// source copies as an empty text; a NULL target or a size of 0 writes nothing.
inline void CopyText(char* target, size_t size, const char* source)
{
    if (!target || size == 0)
        return;
    if (!source)
        source = "";
    size_t length = strlen(source);
    if (length >= size)
        length = size - 1;
    memcpy(target, source, length);
    target[length] = '\0';
}

// The value of one hexadecimal digit, either case; -1 for any other character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
