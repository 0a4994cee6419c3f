#pragma once
// Output gathered in a 256 KiB block and written in whole pages of the file: a scanner that writes
// hundreds of thousands of lines (a hosts file from a block list) then makes one write per 256 KiB
// instead of several per line (each write is a system call, under Wine also a server request), and
// none of them starts or ends inside a page of the file (the log goes on after what others wrote),
// which would cost the system a partial page each time. Each
// record is put together in place in the block, piece by piece, with no copy and no bounds test per
// piece. The bytes written are exactly those committed, in order.
//
//   char* end = writer.Reserve(RECORD_MAX);
//   end = PutLiteral(end, "Name :");
//   end = PutBytes(end, name, nameLength);
//   writer.Commit(end);

#include <windows.h>
#include <stddef.h>
#include <string.h>

#include "base/handles.h"

class CBufferedWriter
{
public:
    enum { RESERVE_MAX = 1024 };

    // file may be INVALID_HANDLE_VALUE: the text is then dropped, as a failed write drops it.
    explicit CBufferedWriter(HANDLE file);
    ~CBufferedWriter() { Flush(); }
    CBufferedWriter(const CBufferedWriter&) = delete;
    CBufferedWriter& operator=(const CBufferedWriter&) = delete;

    // Room for one record of up to length bytes (at most RESERVE_MAX) at the end of the gathered
    // text; what was gathered is written out first when too little room is left.
    char* Reserve(size_t length)
    {
        if (m_used + length > m_capacity)
            WritePages();
        return m_data + m_used;
    }
    // end: one past the last byte written into the room Reserve gave; keeps the record.
    void Commit(const char* end) { m_used = static_cast<size_t>(end - m_data); }

    // Writes all that has been gathered; write errors are ignored, as everywhere in the scanners.
    void Flush();

private:
    enum
    {
        BLOCK_SIZE = 256 * 1024,
        PAGE_SIZE = 4096
    };

    // Writes what has been gathered up to the last page boundary of the file; keeps the rest.
    void WritePages();
    void Write(size_t length);

    HANDLE m_file;
    ULONGLONG m_position;   // where the gathered text goes in the file
    CHeapBlock m_block;
    char m_spare[RESERVE_MAX];   // the block when none could be allocated: smaller writes, same bytes
    char* m_data;
    size_t m_capacity;
    size_t m_used;
};

// The pieces of a record, each written at to; each returns the end of what it wrote.
template <size_t N>
inline char* PutLiteral(char* to, const char (&text)[N])
{
    memcpy(to, text, N - 1);
    return to + N - 1;
}

// Short pieces of any length without a library call: whole 16-byte runs, the last of them
// overlapping the one before (or two overlapping halves for shorter pieces), never reading past
// the piece.
inline char* PutBytes(char* to, const char* text, size_t length)
{
    const size_t run = 16;
    char* end = to + length;
    if (length >= run)
    {
        const char* last = text + length - run;
        for (; text < last; text += run, to += run)
            memcpy(to, text, run);
        memcpy(end - run, last, run);
    }
    else if (length >= sizeof(UINT64))
    {
        memcpy(to, text, sizeof(UINT64));
        memcpy(end - sizeof(UINT64), text + length - sizeof(UINT64), sizeof(UINT64));
    }
    else if (length >= sizeof(UINT32))
    {
        memcpy(to, text, sizeof(UINT32));
        memcpy(end - sizeof(UINT32), text + length - sizeof(UINT32), sizeof(UINT32));
    }
    else if (length >= sizeof(UINT16))
    {
        memcpy(to, text, sizeof(UINT16));
        memcpy(end - sizeof(UINT16), text + length - sizeof(UINT16), sizeof(UINT16));
    }
    else if (length)
    {
        *to = *text;
    }
    return end;
}
