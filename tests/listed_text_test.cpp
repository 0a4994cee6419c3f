// The listed form of text read from the machine: control bytes escaped, every other byte as it
// is, never a byte past the buffer, and an escape never cut in half.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>

#include "base/listed_text.h"

namespace
{
// An input text, the output size handed to ListText, and the expected listed form.
struct ListCase
{
    const char* name;
    std::string text;
    size_t size;   // the output buffer
    std::string listed;
};

// In the cut case, size 9 yields "ab<0D>" (6 bytes) because adding "<0A>" would reach 10.
const ListCase kListCases[] = {
    {"a path with backslashes, angle brackets, a tab, blanks and high bytes stays as it is",
     "C:\\x\\<0D>\ta b=\xe9\x80", 64, "C:\\x\\<0D>\ta b=\xe9\x80"},
    {"line breaks, a zero, escape and delete are written as two hex digits in angle brackets",
     std::string("a\r\nb\0c\x1b\x7f\x01\x1f", 10), 64, "a<0D><0A>b<00>c<1B><7F><01><1F>"},
    {"a text that does not fit is cut before the first escape that would not fit whole",
     "ab\r\ncd", 9, "ab<0D>"},
    {"a text that does not fit is cut at a byte", "abcdef", 4, "abc"},
    {"an empty text", "", 4, ""},
};
}

TEST(ListedText, ControlBytesAreEscapedAndNothingIsWrittenPastTheBuffer)
{
    for (const ListCase& c : kListCases)
    {
        SCOPED_TRACE(c.name);
        char buffer[80];
        // The 0x5A fill marks every byte; those from index size upward must keep it, proving
        // ListText stays within the size it was given.
        memset(buffer, 0x5A, sizeof(buffer));
        size_t length = ListText(c.text.data(), c.text.size(), buffer, c.size);
        EXPECT_EQ(c.listed.size(), length);
        // strnlen is bounded by the declared size, so an output without a terminator is still read
        // inside that size.
        EXPECT_EQ(c.listed, std::string(buffer, strnlen(buffer, c.size)));
        for (size_t i = c.size; i < sizeof(buffer); ++i)
            ASSERT_EQ(0x5A, static_cast<unsigned char>(buffer[i])) << "byte " << i;
    }
}

// Strings and expandable strings are measured past embedded zeros but without trailing zeros
// ("a.exe\0b.exe\0\0", 13 bytes, gives 11). Binary and multi-string data stop at the first zero
// ("bin\0rest" gives 3).
TEST(ListedText, RegistryDataShowsWhatAZeroInsideAStringHides)
{
    const struct
    {
        const char* name;
        std::string data;
        DWORD type;
        size_t listedLength;
    } cases[] = {
        {"a string up to its terminator", std::string("run.exe\0", 8), REG_SZ, 7},
        {"a string past a zero inside it, without its trailing zeros", std::string("a.exe\0b.exe\0\0", 13), REG_SZ, 11},
        {"an expandable string past a zero inside it", std::string("%x%\0y", 5), REG_EXPAND_SZ, 5},
        {"a string without a terminator", "abc", REG_SZ, 3},
        {"binary data up to its first zero", std::string("bin\0rest", 8), REG_BINARY, 3},
        {"a multi-string up to its first zero", std::string("one\0two\0\0", 9), REG_MULTI_SZ, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.listedLength, ListedDataLength(c.data.data(), static_cast<DWORD>(c.data.size()), c.type));
    }
}

// Only the line's final CR LF or LF stays literal; any other CR or control byte is escaped, so
// "run=a\r\r\n" becomes "run=a<0D>\r\n".
TEST(ListedText, AFileLineKeepsItsOwnLineEndOnly)
{
    const struct
    {
        std::string line;
        std::string listed;
    } cases[] = {
        {"run=a.exe\r\n", "run=a.exe\r\n"},
        {"run=a.exe\n", "run=a.exe\n"},
        {"run=a.exe", "run=a.exe"},
        {"run=a\rb\x1b\r\n", "run=a<0D>b<1B>\r\n"},
        {"run=a\r\r\n", "run=a<0D>\r\n"},
        {"\r\n", "\r\n"},
        {std::string("run=a\0b\r\n", 9), "run=a<00>b\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.listed, CListedLine(c.line.data(), c.line.size()).Text());
    }
}
