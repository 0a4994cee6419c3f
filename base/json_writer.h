#pragma once
// Writing a JSON document (RFC 8259) to an open file, streamed through a block buffer: a report
// with a finding per line of a 200,000-line hosts file is written in a few dozen writes, never
// held in memory whole. The caller keeps the structure (objects, arrays, member names before
// values); the writer puts the commas and escapes the text.
//
// Text comes in two kinds. The program's own text is ANSI (the result files, registry values,
// paths): AnsiString converts it from the ANSI code page to UTF-8. Text that already is UTF-8
// (read back from an earlier report) goes through Utf8String unchanged. Both escape the quote,
// the backslash and every control character (below 0x20, and DEL), so any byte sequence gives a
// valid document.

#include <windows.h>
#include <stddef.h>
#include <string.h>

class CJsonWriter
{
public:
    // file may be INVALID_HANDLE_VALUE: nothing is written and Failed() is TRUE.
    explicit CJsonWriter(HANDLE file);
    ~CJsonWriter();
    CJsonWriter(const CJsonWriter&) = delete;
    CJsonWriter& operator=(const CJsonWriter&) = delete;

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // A member's name; the next value written is its value. ASCII names only.
    void Name(const char* name);

    void AnsiString(const char* text);                 // NULL writes null
    void AnsiString(const char* text, size_t length);
    void Utf8String(const char* text, size_t length);
    void Integer(long long value);
    void Boolean(BOOL value);
    void Null();
    // A number as its text, already valid JSON (copied from a document that was parsed).
    void RawNumber(const char* text, size_t length);

    // Writes what is buffered; FALSE when any write so far has failed.
    BOOL Finish();
    BOOL Failed() const { return m_failed; }

private:
    enum { BUFFER_SIZE = 256 * 1024, SPARE_SIZE = 4096, MAX_DEPTH = 64, ESCAPE_MAX = 6 };

    // The calls a report makes millions of times are inline; only a full buffer leaves them.
    void BeforeValue()
    {
        if (m_afterName)
        {
            m_afterName = FALSE;
            return;
        }
        if (m_needComma[m_depth])
            PutByte(',');
        m_needComma[m_depth] = TRUE;
    }
    void Put(const char* bytes, size_t length)
    {
        if (length <= m_capacity - m_used)
        {
            memcpy(m_buffer + m_used, bytes, length);
            m_used += length;
        }
        else
            PutAcrossFlushes(bytes, length);
    }
    void PutByte(char byte)
    {
        if (m_used == m_capacity)
            Flush();
        m_buffer[m_used++] = byte;
    }
    void PutAcrossFlushes(const char* bytes, size_t length);
    BOOL PutEscaped(const char* text, size_t length, BOOL stopAtUpperHalf);
    BOOL PutEscapedInPieces(const char* text, size_t length, BOOL stopAtUpperHalf);
    void PutAnsiAsUtf8(const char* text, size_t length);
    void Flush();

    HANDLE m_file;
    char* m_heapBuffer;
    char* m_buffer;          // the heap block, or m_spare when it could not be had
    size_t m_capacity;
    size_t m_used;
    BOOL m_failed;
    int m_depth;
    BOOL m_needComma[MAX_DEPTH];
    BOOL m_afterName;
    char m_spare[SPARE_SIZE];
};
