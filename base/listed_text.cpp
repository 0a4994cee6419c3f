/*
 * Writes text read from the machine in the listed form. ListText copies plain bytes and turns each
 * control byte into a four-byte hex escape, stopping before anything that would not fit whole.
 * CListedText and CListedLine hold that form in buffers of their own; CListedLine leaves the line
 * end outside the escaping. ListedDataLength decides how many bytes of registry data get listed.
 */
#include "base/listed_text.h"

#include <string.h>

size_t ListText(const char* text, size_t length, char* out, size_t size)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    if (size == 0)
        return 0;
    memset(out, 0, size);
    size_t used = 0;
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (!IsListedControlByte(byte))
        {
            // The >= keeps one byte free for the terminator that the memset left: with size 5 and
            // used 4, the byte is dropped.
            if (used + 1 >= size)
                break;
            out[used++] = static_cast<char>(byte);
            continue;
        }
        // An escape plus the terminator needs five bytes: with size 10 and used 5, 5 + 4 = 9 < 10
        // fits and out[9] stays zero.
        if (used + LISTED_ESCAPE_LENGTH >= size)
            break;
        out[used++] = '<';
        out[used++] = kHexDigits[byte >> 4];
        out[used++] = kHexDigits[byte & 0x0F];
        out[used++] = '>';
    }
    return used;
}

size_t ListedDataLength(const char* data, DWORD bytes, DWORD type)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
    {
        const void* zero = memchr(data, 0, bytes);
        return zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : bytes;
    }
    size_t length = bytes;
    while (length > 0 && data[length - 1] == '\0')
        --length;
    return length;
}

CListedText::CListedText(const char* text) : CListedText(text, text ? strlen(text) : 0)
{
}

CListedText::CListedText(const char* text, size_t length)
{
    m_length = ListText(text ? text : "", text ? length : 0, m_text, sizeof(m_text));
}

CListedLine::CListedLine(const char* line, size_t length)
{
    memset(m_text, 0, sizeof(m_text));
    size_t body = length;
    if (body > 0 && line[body - 1] == '\n')
    {
        --body;
        if (body > 0 && line[body - 1] == '\r')
            --body;
    }
    size_t listed = ListText(line, body, m_text, LISTED_TEXT_SIZE);
    // At most two line-end bytes follow. The two spare bytes of m_text hold them even after a body
    // listed in LISTED_TEXT_SIZE - 1 bytes, with a zero still behind them.
    memcpy(m_text + listed, line + body, length - body);
}
