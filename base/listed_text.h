#pragma once
// The one form in which text read from the machine (a registry name or data, a file name, an INI
// line, a path) is written as a field of a result line, a log line, the unattended report or the
// mail. Such text is the hijacker's: a line break inside it would start a line of his choosing in
// every one of those files. So each control byte (0x00 to 0x1F but the tab, and 0x7F) is written
// as "<" two upper-case hex digits ">" ("<0D>" for CR, "<0A>" for LF, "<00>" for NUL); every other
// byte, the backslash and "<" included, stays as it is, so text without control bytes lists as it
// always did. "<" and ">" cannot occur in a file name, so an escaped path never names a real file.
// Nothing decodes the form: a page finds the value a line lists by writing each real value in this
// form and comparing (two values that list alike are one listing too many, and nothing is done).

#include <windows.h>
#include <stddef.h>

enum
{
    LISTED_ESCAPE_LENGTH = 4,   // "<0D>"
    // Room for a whole INI line (1023 bytes) with every byte escaped.
    LISTED_TEXT_SIZE = 1023 * LISTED_ESCAPE_LENGTH + 1
};

// TRUE for a byte written escaped.
inline bool IsListedControlByte(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

// Writes `length` bytes of text (zeros included) in the listed form into out, zero-filled first and
// always terminated. A text whose listed form does not fit is cut before the first byte, or escape,
// that would not fit whole. Returns the length written.
size_t ListText(const char* text, size_t length, char* out, size_t size);

// The bytes of registry data a listing shows: string data (REG_SZ, REG_EXPAND_SZ) up to its last
// non-zero byte, so a zero inside the string hides nothing behind it; any other type up to its first
// zero, as the scanners have always taken it.
size_t ListedDataLength(const char* data, DWORD bytes, DWORD type);

// A field's listed form in a buffer of its own, for handing to a line's format.
class CListedText
{
public:
    explicit CListedText(const char* text);
    CListedText(const char* text, size_t length);
    CListedText(const CListedText&) = delete;
    CListedText& operator=(const CListedText&) = delete;

    const char* Text() const { return m_text; }
    size_t Length() const { return m_length; }

private:
    char m_text[LISTED_TEXT_SIZE];
    size_t m_length;
};

// A line read from a file (INI, hosts) whose line end the listing keeps as read: the line's body in
// the listed form, followed by its own "\n" or "\r\n" (none when it had none).
class CListedLine
{
public:
    // `length` bytes of line, zeros inside it included (each listed as "<00>").
    CListedLine(const char* line, size_t length);
    CListedLine(const CListedLine&) = delete;
    CListedLine& operator=(const CListedLine&) = delete;

    const char* Text() const { return m_text; }

private:
    char m_text[LISTED_TEXT_SIZE + 2];
};
