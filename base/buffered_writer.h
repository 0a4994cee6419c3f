#pragma once
// Output gathered in a 64 KiB block and written in whole blocks: a scanner that writes hundreds of
// thousands of lines (a hosts file from a block list) then makes a few hundred writes instead of
// several per line. The bytes written are exactly those appended, in order.

#include <windows.h>
#include <stddef.h>
#include <string.h>

#include "base/handles.h"

class CBufferedWriter
{
public:
    // file may be INVALID_HANDLE_VALUE: the text is then dropped, as a failed write drops it.
    explicit CBufferedWriter(HANDLE file);
    ~CBufferedWriter() { Flush(); }
    CBufferedWriter(const CBufferedWriter&) = delete;
    CBufferedWriter& operator=(const CBufferedWriter&) = delete;

    // Inline: hot loops append short pieces of known length, which the compiler copies in place.
    void Append(const char* text, size_t length)
    {
        if (m_used + length <= m_capacity)
        {
            memcpy(m_block.As<char>() + m_used, text, length);
            m_used += length;
            return;
        }
        AppendSlow(text, length);
    }
    void Append(const char* text) { Append(text, strlen(text)); }
    // Writes what has been gathered; write errors are ignored, as everywhere in the scanners.
    void Flush();

private:
    enum { BLOCK_SIZE = 64 * 1024 };

    void AppendSlow(const char* text, size_t length);
    void WriteBytes(const char* bytes, size_t length);

    HANDLE m_file;
    CHeapBlock m_block;   // without it every piece is written at once
    size_t m_capacity;    // 0 without a block
    size_t m_used;
};
