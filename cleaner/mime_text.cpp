/*
 * Implements Base64 both ways, the code page to MIME charset lookup and a streaming
 * quoted-printable encoder. CQpEncoder holds back at most one blank and one carriage return
 * between calls, because how each is written depends on the byte after it: a blank before a line
 * break is encoded, and a CR followed by LF becomes a hard break. Literal and Encoded both pass
 * through Room, which puts in a soft break before a piece would pass column 75. FlushBlank runs
 * before the next byte is written, so held bytes keep their order.
 */
#include "cleaner/mime_text.h"

#include <stdio.h>
#include <string.h>

namespace
{
const char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHexDigits[] = "0123456789ABCDEF";

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

struct CodePageName
{
    UINT codePage;
    const char* name;
};

// The names mail programs of these systems label their text with.
const CodePageName kCodePageNames[] = {
    {874, "windows-874"}, {932, "shift_jis"}, {936, "gbk"}, {949, "ks_c_5601-1987"}, {950, "big5"},
};
}

int Base64Encode(const BYTE* data, int length, char* out, int outSize)
{
    if (outSize <= 0)
        return -1;
    out[0] = '\0';
    // The output needs 4 characters for each started group of 3 bytes, plus the terminator: 5
    // bytes give 8 characters, so outSize must be at least 9.
    if (length < 0 || (length + 2) / 3 * 4 >= outSize)
        return -1;
    int pos = 0;
    for (int i = 0; i < length; i += 3)
    {
        unsigned int group = static_cast<unsigned int>(data[i]) << 16;
        if (i + 1 < length)
            group |= static_cast<unsigned int>(data[i + 1]) << 8;
        if (i + 2 < length)
            group |= data[i + 2];
        out[pos++] = kBase64Digits[(group >> 18) & 63];
        out[pos++] = kBase64Digits[(group >> 12) & 63];
        // A last group of one byte yields two digits and "==", a last group of two bytes three
        // digits and "=".
        out[pos++] = i + 1 < length ? kBase64Digits[(group >> 6) & 63] : '=';
        out[pos++] = i + 2 < length ? kBase64Digits[group & 63] : '=';
    }
    out[pos] = '\0';
    return pos;
}

int Base64Decode(const char* text, BYTE* out, int outSize)
{
    int length = static_cast<int>(strlen(text));
    if (length % 4 != 0)
        return -1;
    int written = 0;
    for (int i = 0; i < length; i += 4)
    {
        bool last = i + 4 == length;
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j)
        {
            char c = text[i + j];
            // Padding is taken only in the third or fourth place of the last group; "=" anywhere
            // else reaches Base64Value and is refused, and a digit after padding is refused below.
            if (c == '=' && last && j >= 2)
            {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding)   // data after padding
                return -1;
            values[j] = Base64Value(c);
            if (values[j] < 0)
                return -1;
        }
        unsigned int group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        // Two "=" leave one byte, one "=" leaves two.
        int bytes = 3 - padding;
        // Checked before any byte of the group is written, so out never overflows.
        if (written + bytes > outSize)
            return -1;
        out[written++] = static_cast<BYTE>(group >> 16);
        if (bytes > 1)
            out[written++] = static_cast<BYTE>(group >> 8);
        if (bytes > 2)
            out[written++] = static_cast<BYTE>(group);
    }
    return written;
}

void CharsetForCodePage(UINT codePage, char* out, int outSize)
{
    if (outSize <= 0)
        return;
    for (const CodePageName& entry : kCodePageNames)
    {
        if (entry.codePage == codePage)
        {
            snprintf(out, static_cast<size_t>(outSize), "%s", entry.name);
            return;
        }
    }
    // For example, code page 1252 gives "windows-1252".
    snprintf(out, static_cast<size_t>(outSize), "windows-%u", codePage);
}

CQpEncoder::CQpEncoder(IQpSink* sink) : m_sink(sink), m_lineLength(0), m_pendingBlank(0), m_pendingCr(false)
{
}

void CQpEncoder::Write(const char* data, int length)
{
    for (int i = 0; i < length; ++i)
        Byte(static_cast<unsigned char>(data[i]));
}

void CQpEncoder::Finish()
{
    if (m_pendingCr)
    {
        m_pendingCr = false;
        // A CR still held at the end had no LF after it, so it is written as a lone one.
        FlushBlank(false);
        Encoded('\r');
    }
    // The part's closing delimiter begins with a line break: a blank here would end a line.
    FlushBlank(true);
}

void CQpEncoder::Byte(unsigned char c)
{
    if (m_pendingCr)
    {
        m_pendingCr = false;
        if (c == '\n')
        {
            // A blank right before CRLF is encoded, because trailing blanks may be stripped in
            // transport.
            FlushBlank(true);
            HardBreak();
            return;
        }
        // A CR not followed by LF is written as =0D and never forms a line break.
        FlushBlank(false);
        Encoded('\r');
    }
    if (c == '\r')
    {
        m_pendingCr = true;
        return;
    }
    FlushBlank(false);
    if (c == ' ' || c == '\t')
        m_pendingBlank = static_cast<char>(c);
    else if (c >= 33 && c <= 126 && c != '=')
        Literal(static_cast<char>(c));
    else
        Encoded(c);
}

// One more piece of `width` characters must fit before the soft break's "=".
void CQpEncoder::Room(int width)
{
    // MAX_LINE - 1 keeps column 76 for the soft break's "=": with 74 characters on the line, a
    // 3-character escape (77) breaks first, while a literal (75) still fits.
    if (m_lineLength + width > MAX_LINE - 1)
    {
        m_sink->Put("=\r\n", 3);
        m_lineLength = 0;
    }
}

void CQpEncoder::Literal(char c)
{
    // Room runs first, so the test below sees the column the character will really land in,
    // including right after a soft break.
    Room(1);
    // A line that starts with "-" could read as the part's boundary: whatever the text holds, no
    // line of the encoded part starts so.
    if (c == '-' && m_lineLength == 0)
    {
        Encoded(static_cast<unsigned char>(c));
        return;
    }
    m_sink->Put(&c, 1);
    ++m_lineLength;
}

void CQpEncoder::Encoded(unsigned char c)
{
    Room(3);
    char text[3] = {'=', kHexDigits[c >> 4], kHexDigits[c & 15]};
    m_sink->Put(text, 3);
    m_lineLength += 3;
}

void CQpEncoder::HardBreak()
{
    m_sink->Put("\r\n", 2);
    m_lineLength = 0;
}

void CQpEncoder::FlushBlank(bool encode)
{
    if (!m_pendingBlank)
        return;
    char blank = m_pendingBlank;
    m_pendingBlank = 0;
    if (encode)
        Encoded(static_cast<unsigned char>(blank));
    else
        Literal(blank);
}
