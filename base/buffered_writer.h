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

    // Room for up to length bytes at the end of the gathered text (written out first when the
    // block has too little left), for a record put together in place; Commit keeps what was
    // written there. NULL when there is no block or length exceeds it: then use Append.
    char* Reserve(size_t length)
    {
        if (m_used + length > m_capacity)
        {
            Flush();
            if (length > m_capacity)
                return NULL;
        }
        return m_block.As<char>() + m_used;
    }
    // end: one past the last byte written into the space Reserve gave.
    void Commit(const char* end) { m_used = static_cast<size_t>(end - m_block.As<char>()); }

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

// One record put together piece by piece, in place in a writer's block (or, when the writer has
// no room to give, in a buffer of its own that is appended): no copy and no bounds test per piece.
// The pieces must not add up to more than MaxLength bytes. Ends the record when it goes.
template <size_t MaxLength>
class CRecordBuilder
{
public:
    explicit CRecordBuilder(CBufferedWriter* writer)
        : m_writer(writer), m_start(writer->Reserve(MaxLength)), m_end(m_start ? m_start : m_own)
    {
    }
    ~CRecordBuilder()
    {
        if (m_start)
            m_writer->Commit(m_end);
        else
            m_writer->Append(m_own, static_cast<size_t>(m_end - m_own));
    }
    CRecordBuilder(const CRecordBuilder&) = delete;
    CRecordBuilder& operator=(const CRecordBuilder&) = delete;

    template <size_t N>
    void Literal(const char (&text)[N])
    {
        memcpy(m_end, text, N - 1);
        m_end += N - 1;
    }
    // Short pieces of any length: whole words, then single bytes, without a library call.
    void Bytes(const char* text, size_t length)
    {
        char* to = m_end;
        m_end += length;
        for (; length >= sizeof(UINT64); length -= sizeof(UINT64))
        {
            memcpy(to, text, sizeof(UINT64));
            to += sizeof(UINT64);
            text += sizeof(UINT64);
        }
        while (length--)
            *to++ = *text++;
    }

private:
    CBufferedWriter* m_writer;
    char* m_start;   // in the writer's block; NULL when m_own is used
    char* m_end;
    char m_own[MaxLength];
};
