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
    enum { BUFFER_SIZE = 64 * 1024, MAX_DEPTH = 64, WIDE_CHUNK = 512 };

    void BeforeValue();
    void Put(const char* bytes, size_t length);
    void PutByte(char byte);
    void PutEscapedUtf8(const char* text, size_t length);
    void PutAnsiAsUtf8(const char* text, size_t length);
    void Flush();

    HANDLE m_file;
    char* m_buffer;
    size_t m_used;
    BOOL m_failed;
    int m_depth;
    BOOL m_needComma[MAX_DEPTH];
    BOOL m_afterName;
};
