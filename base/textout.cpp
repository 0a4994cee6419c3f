/*
 * Formats text into caller-supplied fixed buffers and writes it to file handles with exact byte
 * counts. FormatTextV is the base every formatter goes through. FormatLineV adds the rule that a
 * cut record keeps its closing CR LF. The Write* functions format into the caller's buffer and
 * then pass it to WriteText, so the text is still in that buffer after the call. CResultFile holds
 * a handle from CreateReadableResultFile, and ToAnsiText converts wide text, falling back to a
 * full-size conversion when the target is too small.
 */
#include "base/textout.h"

#include "base/handles.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

int FormatTextV(char* buffer, size_t size, const char* format, va_list args)
{
    if (size == 0)
        return 0;
    // Zero-filling first and formatting into only size - 1 bytes keeps the last byte zero, even
    // when _vsnprintf cuts the text and writes no terminator.
    memset(buffer, 0, size);
    _vsnprintf(buffer, size - 1, format, args);
    buffer[size - 1] = '\0';
    // The length is measured rather than taken from _vsnprintf, which returns a negative count
    // when the text is cut.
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
    // A write counts as failed unless every byte was written, not only when WriteFile itself
    // fails.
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
    FormatText(banner, sizeof(banner), "%s%s%s%s\r\n", leadingLineEnd ? "\r\n" : "", kRule, title, kRule);
    return WriteText(log, banner);
}

BOOL CResultFile::Create(const char* name)
{
    Close();
    m_h = CreateReadableResultFile(name);
    return IsOpen();
}

void CResultFile::Close()
{
    if (m_h != INVALID_HANDLE_VALUE)
        CloseHandle(m_h);
    m_h = INVALID_HANDLE_VALUE;
}

HANDLE CreateReadableResultFile(const char* name)
{
    return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

int FormatLineV(char* buffer, size_t size, const char* format, va_list args)
{
    int length = FormatTextV(buffer, size, format, args);
    size_t formatLength = strlen(format);
    bool wantsLineEnd = formatLength >= 2 && strcmp(format + formatLength - 2, "\r\n") == 0;
    // A cut text fills exactly size - 1 bytes. With size 10, the last two text bytes, buffer[7]
    // and buffer[8], become CR LF.
    if (wantsLineEnd && size >= 3 && static_cast<size_t>(length) == size - 1)
    {
        buffer[size - 3] = '\r';
        buffer[size - 2] = '\n';
    }
    return length;
}

int FormatLine(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = FormatLineV(buffer, size, format, args);
    va_end(args);
    return length;
}

BOOL WriteLine(HANDLE file, char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatLineV(buffer, size, format, args);
    va_end(args);
    return WriteText(file, buffer);
}

void ToAnsiText(const wchar_t* text, char* out, size_t size)
{
    if (size == 0)
        return;
    memset(out, 0, size);
    if (!text)
        return;
    int outSize = static_cast<int>(size);
    // WideCharToMultiByte returns 0 when out is too small, so a zero result sends the text down
    // the longer path below.
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, outSize, NULL, NULL) > 0)
        return;
    // Longer than the buffer: convert all of it elsewhere and keep what fits.
    memset(out, 0, size);
    int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    if (needed <= 0)
        return;
    CHeapBlock whole(static_cast<SIZE_T>(needed));
    if (whole.Get() && WideCharToMultiByte(CP_ACP, 0, text, -1, whole.As<char>(), needed, NULL, NULL) > 0)
        CopyText(out, size, whole.As<char>());
}
