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
}

CJsonWriter::CJsonWriter(HANDLE file)
    : m_file(file),
      m_buffer(static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, BUFFER_SIZE))),
      m_used(0),
      m_failed(file == INVALID_HANDLE_VALUE || file == NULL),
      m_depth(0),
      m_afterName(FALSE)
{
    if (!m_buffer)
        m_failed = TRUE;
    m_needComma[0] = FALSE;
}

CJsonWriter::~CJsonWriter()
{
    Flush();
    if (m_buffer)
        HeapFree(GetProcessHeap(), 0, m_buffer);
}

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

void CJsonWriter::Put(const char* bytes, size_t length)
{
    if (m_failed)
        return;
    while (length > 0)
    {
        if (m_used == BUFFER_SIZE)
            Flush();
        size_t piece = BUFFER_SIZE - m_used;
        if (piece > length)
            piece = length;
        memcpy(m_buffer + m_used, bytes, piece);
        m_used += piece;
        bytes += piece;
        length -= piece;
    }
}

void CJsonWriter::PutByte(char byte)
{
    if (m_failed)
        return;
    if (m_used == BUFFER_SIZE)
        Flush();
    m_buffer[m_used++] = byte;
}

// Runs of plain bytes are copied whole; only the bytes JSON does not allow in a string as they are
// get an escape. Bytes of 0x80 and above are UTF-8 sequences here and pass unchanged.
void CJsonWriter::PutEscapedUtf8(const char* text, size_t length)
{
    size_t plainStart = 0;
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != 0x7F)
            continue;
        Put(text + plainStart, i - plainStart);
        plainStart = i + 1;
        char escape[7] = {'\\', 0, 0, 0, 0, 0, 0};
        size_t escapeLength = 2;
        switch (byte)
        {
        case '"': escape[1] = '"'; break;
        case '\\': escape[1] = '\\'; break;
        case '\b': escape[1] = 'b'; break;
        case '\f': escape[1] = 'f'; break;
        case '\n': escape[1] = 'n'; break;
        case '\r': escape[1] = 'r'; break;
        case '\t': escape[1] = 't'; break;
        default:
            escape[1] = 'u';
            escape[2] = '0';
            escape[3] = '0';
            escape[4] = kHexDigits[byte >> 4];
            escape[5] = kHexDigits[byte & 0x0F];
            escapeLength = 6;
            break;
        }
        Put(escape, escapeLength);
    }
    Put(text + plainStart, length - plainStart);
}

// ASCII is the same in the ANSI code page and in UTF-8; anything else goes through UTF-16.
void CJsonWriter::PutAnsiAsUtf8(const char* text, size_t length)
{
    if (IsAscii(text, length))
    {
        PutEscapedUtf8(text, length);
        return;
    }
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
    PutEscapedUtf8(utf8.As<char>(), static_cast<size_t>(utf8Length));
}

void CJsonWriter::BeforeValue()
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
    PutEscapedUtf8(name, strlen(name));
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
    PutEscapedUtf8(text, length);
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
