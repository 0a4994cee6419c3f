/*
 * Bounded formatting and copying into caller buffers, and writing text to file handles. The Write
 * functions return FALSE on a NULL or invalid handle or a short write; CResultFile holds one
 * handle, INVALID_HANDLE_VALUE when closed.
 */
#include "app/textout.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

int FormatTextV(char* buffer, size_t size, const char* format, va_list args)
{
    // A zero size leaves the buffer untouched and returns 0.
    if (size == 0)
        return 0;
    memset(buffer, 0, size);
    // _vsnprintf writes no terminator when it truncates; zeroing and the last byte keep the result
    // terminated. Size 8 with "abcdefghij" gives "abcdefg" and returns 7.
    _vsnprintf(buffer, size - 1, format, args);
    buffer[size - 1] = '\0';
    return static_cast<int>(strlen(buffer));
}

int FormatText(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = FormatTextV(buffer, size, format, args);
    va_end(args);
    return length;
}

BOOL WriteText(HANDLE file, const char* text)
{
    if (file == INVALID_HANDLE_VALUE || file == NULL)
        return FALSE;
    DWORD length = static_cast<DWORD>(strlen(text));
    DWORD written = 0;
    return WriteFile(file, text, length, &written, NULL) && written == length;
}

BOOL WriteFormatted(HANDLE file, char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatTextV(buffer, size, format, args);
    va_end(args);
    return WriteText(file, buffer);
}

BOOL WriteSectionBanner(HANDLE log, const char* title, BOOL leadingLineEnd)
{
    static const char kRule[] = "====================";
    char banner[512];
    // The banner is cut to 511 characters, possibly losing its closing rule and line end.
    FormatText(banner, sizeof(banner), "%s%s%s%s\r\n", leadingLineEnd ? "\r\n" : "", kRule, title, kRule);
    return WriteText(log, banner);
}

void CopyText(char* target, size_t size, const char* source)
{
    if (size == 0)
        return;
    size_t length = strlen(source);
    // Copies at most size - 1 bytes: size 4 with "hello" gives "hel".
    if (length >= size)
        length = size - 1;
    memcpy(target, source, length);
    target[length] = '\0';
}

BOOL CResultFile::Create(const char* name)
{
    // Any earlier handle is closed first; CREATE_ALWAYS empties an existing file, and share mode 0
    // keeps others from opening it while held.
    Close();
    m_h = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    return IsOpen();
}

void CResultFile::Close()
{
    if (m_h != INVALID_HANDLE_VALUE)
        CloseHandle(m_h);
    m_h = INVALID_HANDLE_VALUE;
}
