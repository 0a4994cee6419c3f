#include "base/json_writer.h"

#include <string.h>

#include "base/handles.h"

namespace
{
const char kHexDigits[] = "0123456789abcdef";

BOOL IsAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return FALSE;
    }
    return TRUE;
}

// Writes the escape of one byte at out; returns its end.
char* PutEscape(char* out, unsigned char byte)
{
    *out++ = '\\';
    switch (byte)
    {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\b': *out++ = 'b'; break;
    case '\f': *out++ = 'f'; break;
    case '\n': *out++ = 'n'; break;
    case '\r': *out++ = 'r'; break;
    case '\t': *out++ = 't'; break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = kHexDigits[byte >> 4];
        *out++ = kHexDigits[byte & 0x0F];
        break;
    }
    return out;
}
}

CJsonWriter::CJsonWriter(HANDLE file)
    : m_file(file),
      m_heapBuffer(static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, BUFFER_SIZE))),
      m_buffer(m_heapBuffer ? m_heapBuffer : m_spare),
      m_capacity(m_heapBuffer ? BUFFER_SIZE : SPARE_SIZE),
      m_used(0),
      m_failed(file == INVALID_HANDLE_VALUE || file == NULL),
      m_depth(0),
      m_afterName(FALSE)
{
    m_needComma[0] = FALSE;
}

CJsonWriter::~CJsonWriter()
{
    Flush();
    if (m_heapBuffer)
        HeapFree(GetProcessHeap(), 0, m_heapBuffer);
}

// After a failed write the text is still taken, and dropped: callers check Finish() once.
void CJsonWriter::Flush()
{
    if (m_used == 0)
        return;
    if (!m_failed)
    {
        DWORD written = 0;
        if (!WriteFile(m_file, m_buffer, static_cast<DWORD>(m_used), &written, NULL) || written != m_used)
            m_failed = TRUE;
    }
    m_used = 0;
}

void CJsonWriter::PutAcrossFlushes(const char* bytes, size_t length)
{
    while (length > 0)
    {
        if (m_used == m_capacity)
            Flush();
        size_t piece = m_capacity - m_used;
        if (piece > length)
            piece = length;
        memcpy(m_buffer + m_used, bytes, piece);
        m_used += piece;
        bytes += piece;
        length -= piece;
    }
}

// Escapes straight into the buffer, which first gets room for the longest result (six bytes a
// byte). With stopAtUpperHalf a byte of 0x80 or above ends the attempt (FALSE, nothing kept): ANSI
// text needs converting then. Bytes of 0x80 and above are otherwise UTF-8 and pass unchanged.
BOOL CJsonWriter::PutEscaped(const char* text, size_t length, BOOL stopAtUpperHalf)
{
    if (length > (m_capacity - ESCAPE_MAX) / ESCAPE_MAX)
        return PutEscapedInPieces(text, length, stopAtUpperHalf);
    if (m_used + length * ESCAPE_MAX > m_capacity)
        Flush();
    char* out = m_buffer + m_used;
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 && stopAtUpperHalf)
            return FALSE;
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != 0x7F)
            *out++ = static_cast<char>(byte);
        else
            out = PutEscape(out, byte);
    }
    m_used = static_cast<size_t>(out - m_buffer);
    return TRUE;
}

// Long text in pieces that each fit the buffer; with stopAtUpperHalf the whole text is looked at
// first, so nothing is written when it must be converted.
BOOL CJsonWriter::PutEscapedInPieces(const char* text, size_t length, BOOL stopAtUpperHalf)
{
    if (stopAtUpperHalf && !IsAscii(text, length))
        return FALSE;
    const size_t piece = (m_capacity - ESCAPE_MAX) / ESCAPE_MAX;
    for (size_t done = 0; done < length; done += piece)
        PutEscaped(text + done, length - done < piece ? length - done : piece, FALSE);
    return TRUE;
}

// ASCII is the same in the ANSI code page and in UTF-8; anything else goes through UTF-16.
void CJsonWriter::PutAnsiAsUtf8(const char* text, size_t length)
{
    if (PutEscaped(text, length, TRUE))
        return;
    if (length > 0x7FFFFFF)
    {
        m_failed = TRUE;
        return;
    }
    int ansiLength = static_cast<int>(length);
    int wideLength = MultiByteToWideChar(CP_ACP, 0, text, ansiLength, NULL, 0);
    // A UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair four for two units).
    CHeapBlock wide(static_cast<SIZE_T>(wideLength) * sizeof(WCHAR) + sizeof(WCHAR));
    CHeapBlock utf8(static_cast<SIZE_T>(wideLength) * 3 + 1);
    if (wideLength <= 0 || !wide.Get() || !utf8.Get())
    {
        m_failed = TRUE;
        return;
    }
    MultiByteToWideChar(CP_ACP, 0, text, ansiLength, wide.As<WCHAR>(), wideLength);
    int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide.As<WCHAR>(), wideLength, utf8.As<char>(), wideLength * 3,
                                         NULL, NULL);
    if (utf8Length <= 0)
    {
        m_failed = TRUE;
        return;
    }
    PutEscaped(utf8.As<char>(), static_cast<size_t>(utf8Length), FALSE);
}

void CJsonWriter::BeginObject()
{
    BeforeValue();
    PutByte('{');
    if (m_depth + 1 >= MAX_DEPTH)
    {
        m_failed = TRUE;
        return;
    }
    m_needComma[++m_depth] = FALSE;
}

void CJsonWriter::EndObject()
{
    PutByte('}');
    if (m_depth > 0)
        --m_depth;
}

void CJsonWriter::BeginArray()
{
    BeforeValue();
    PutByte('[');
    if (m_depth + 1 >= MAX_DEPTH)
    {
        m_failed = TRUE;
        return;
    }
    m_needComma[++m_depth] = FALSE;
}

void CJsonWriter::EndArray()
{
    PutByte(']');
    if (m_depth > 0)
        --m_depth;
}

void CJsonWriter::Name(const char* name)
{
    BeforeValue();
    PutByte('"');
    PutEscaped(name, strlen(name), FALSE);
    Put("\":", 2);
    m_afterName = TRUE;
}

void CJsonWriter::AnsiString(const char* text)
{
    if (!text)
    {
        Null();
        return;
    }
    AnsiString(text, strlen(text));
}

void CJsonWriter::AnsiString(const char* text, size_t length)
{
    BeforeValue();
    PutByte('"');
    PutAnsiAsUtf8(text, length);
    PutByte('"');
}

void CJsonWriter::Utf8String(const char* text, size_t length)
{
    BeforeValue();
    PutByte('"');
    PutEscaped(text, length, FALSE);
    PutByte('"');
}

void CJsonWriter::Integer(long long value)
{
    BeforeValue();
    char digits[24];
    size_t count = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do
    {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0)
        digits[count++] = '-';
    char text[24];
    for (size_t i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    Put(text, count);
}

void CJsonWriter::Boolean(BOOL value)
{
    BeforeValue();
    if (value)
        Put("true", 4);
    else
        Put("false", 5);
}

void CJsonWriter::Null()
{
    BeforeValue();
    Put("null", 4);
}

void CJsonWriter::RawNumber(const char* text, size_t length)
{
    BeforeValue();
    Put(text, length);
}

BOOL CJsonWriter::Finish()
{
    Flush();
    return !m_failed;
}
