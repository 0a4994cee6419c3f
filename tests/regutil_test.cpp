// The registry readers of the base layer at the edges of their buffers: a setting read as a string,
// scan data read as text whatever its type, and text read cut.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/regutil.h"
#include "tests/testutil.h"

namespace
{
// Scratch key under HKEY_CURRENT_USER; every case rewrites the same value "v" there, so the cases
// run one after another on a single value.
const char kScratch[] = "Software\\Sentrova\\RegUtilTest";

enum Reader
{
    STRING,   // CRegKey::QueryString
    TEXT,     // CRegKey::QueryText
    CUT       // CRegKey::QueryTextCut
};

// One read: the value is written with type and stored, then read through reader into a buffer of
// size bytes and checked against result and text.
struct ReadCase
{
    const char* name;
    Reader reader;
    // Also the type the reader must report, even when the read fails.
    DWORD type;
    std::string stored;   // the bytes stored
    DWORD size;           // the buffer's size
    LONG result;
    std::string text;     // what the buffer holds afterwards
};

// Appends the one terminator a REG_SZ value carries, so Z(std::string(9, 's')) is 10 bytes.
std::string Z(const std::string& text)
{
    return text + '\0';
}

// Every case uses a 10-byte buffer. STRING needs the data and its terminator to fit in 10 bytes.
// TEXT takes data of at most 9 bytes. CUT keeps the first 9 bytes of any value up to a MiB.
const ReadCase kCases[] = {
    {"a string that fills the buffer with its terminator", STRING, REG_SZ, Z(std::string(9, 's')), 10, ERROR_SUCCESS,
     std::string(9, 's')},
    {"a string one longer", STRING, REG_SZ, Z(std::string(10, 's')), 10, ERROR_MORE_DATA, ""},
    {"a string stored without terminator that fills the buffer", STRING, REG_SZ, std::string(10, 's'), 10,
     ERROR_MORE_DATA, ""},
    {"an expandable string, not expanded", STRING, REG_EXPAND_SZ, Z("%TEMP%\\x"), 10, ERROR_SUCCESS, "%TEMP%\\x"},
    {"a number is no string setting", STRING, REG_DWORD, std::string("12\0\0", 4), 10, ERROR_INVALID_DATA, ""},

    // Text takes data of up to size - 1 bytes, whatever they are: a string and its terminator, or
    // bytes without one.
    {"a string of size - 1 bytes with its terminator", TEXT, REG_SZ, Z(std::string(8, 't')), 10, ERROR_SUCCESS,
     std::string(8, 't')},
    {"a string of size bytes with its terminator", TEXT, REG_SZ, Z(std::string(9, 't')), 10, ERROR_MORE_DATA, ""},
    {"binary data of size - 1 bytes without terminator", TEXT, REG_BINARY, std::string(9, 'b'), 10, ERROR_SUCCESS,
     std::string(9, 'b')},
    {"a number as its bytes", TEXT, REG_DWORD, std::string("12\0\0", 4), 10, ERROR_SUCCESS, "12"},
    {"a multi-string up to its first zero", TEXT, REG_MULTI_SZ, std::string("one\0two\0\0", 9), 10, ERROR_SUCCESS,
     "one"},
    {"an expandable string as stored", TEXT, REG_EXPAND_SZ, Z("%TEMP%"), 10, ERROR_SUCCESS, "%TEMP%"},

    {"cut: text that fits is read whole", CUT, REG_SZ, Z(std::string(8, 'c')), 10, ERROR_SUCCESS, std::string(8, 'c')},
    {"cut: longer text keeps size - 1 bytes", CUT, REG_SZ, Z(std::string(5000, 'c')), 10, ERROR_SUCCESS,
     std::string(9, 'c')},
    {"cut: long binary data keeps size - 1 bytes", CUT, REG_BINARY, std::string(300, 'b'), 10, ERROR_SUCCESS,
     std::string(9, 'b')},
    {"cut: more than a MiB is not read", CUT, REG_BINARY, std::string(1024 * 1024 + 1, 'm'), 10, ERROR_MORE_DATA, ""},
};
}

TEST(RegUtil, ReadersTakeWhatFitsTheirBuffer)
{
    // Being declared first, scratch is destroyed after key.
    testutil::ScopedRegKeyDeleter scratch(HKEY_CURRENT_USER, kScratch);
    CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kScratch));
    for (const ReadCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "v", 0, c.type, reinterpret_cast<const BYTE*>(c.stored.data()),
                                                static_cast<DWORD>(c.stored.size())));
        // Guard bytes after the buffer must stay as they are.
        std::string buffer(c.size + 8, '#');
        // Starts at 0, which no case expects, so a reader that never reports the type fails the
        // check below.
        DWORD type = 0;
        LONG result = c.reader == STRING ? key.QueryString("v", &buffer[0], c.size, &type)
                      : c.reader == TEXT ? key.QueryText("v", &buffer[0], c.size, &type)
                                         : key.QueryTextCut("v", &buffer[0], c.size, &type);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.type, type);
        // c_str stops at the first zero, so a reader must end its text with one inside the buffer.
        // For example, 9 binary bytes in a 10-byte buffer must leave buffer[9] zero, and a failing
        // read must leave buffer[0] zero.
        EXPECT_EQ(c.text, std::string(buffer.c_str()));
        // substr(c.size) is exactly the 8 guard bytes, so any write past size bytes shows here.
        EXPECT_EQ(std::string(8, '#'), buffer.substr(c.size));
    }
}

TEST(RegUtil, RootKeysHaveTheirShortNames)
{
    EXPECT_STREQ("HKCR", RootKeyName(HKEY_CLASSES_ROOT));
    EXPECT_STREQ("HKCU", RootKeyName(HKEY_CURRENT_USER));
    EXPECT_STREQ("HKLM", RootKeyName(HKEY_LOCAL_MACHINE));
    EXPECT_STREQ("HKU", RootKeyName(HKEY_USERS));
    EXPECT_STREQ("HKCC", RootKeyName(HKEY_CURRENT_CONFIG));
    CRegKey software;
    ASSERT_EQ(ERROR_SUCCESS, software.Open(HKEY_CURRENT_USER, "Software"));
    // A handle opened below a root is no root key, so its name is empty.
    EXPECT_STREQ("", RootKeyName(software));
}
