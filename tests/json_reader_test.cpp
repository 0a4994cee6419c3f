// The JSON reader that reads baselines from outside, and the writer of the reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "tests/testutil.h"

namespace
{
// Parses text into doc and returns "" on success or the reader's error text on failure.
std::string Parsed(const std::string& text, CJsonDocument* doc)
{
    char error[CJsonDocument::ERROR_TEXT_SIZE] = {0};
    return doc->Parse(text.data(), text.size(), error, sizeof(error)) ? "" : error;
}

std::string TextOf(const CJsonDocument& doc, DWORD node)
{
    size_t length = 0;
    const char* text = doc.Text(node, &length);
    return std::string(text, length);
}
}

TEST(JsonReader, RefusesWhatIsNotOneJsonValueAndSaysWhere)
{
    const struct
    {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"nothing", " \r\n", "line 2, column 1: the file holds no JSON value"},
        {"unterminated string", "{\"a\":\"b", "unexpected end of the file inside a string"},
        {"missing value", "{\"a\":", "a value is missing"},
        {"missing close", "[1,2", "',' or ']' is missing"},
        {"trailing comma", "[1,]", "expected a value"},
        {"unquoted name", "{a:1}", "expected a member name in double quotes"},
        {"missing colon", "{\"a\" 1}", "expected ':'"},
        {"two values", "{} {}", "text after the end of the JSON value"},
        {"leading zero", "[01]", "expected ',' or ']'"},
        {"bare minus", "[-]", "a digit must follow '-'"},
        {"exponent without digits", "[1e+]", "the exponent has no digits"},
        {"raw control character", std::string("[\"a\x01\"]"), "a control character in a string"},
        {"unknown escape", "[\"\\x\"]", "invalid escape"},
        {"short unicode escape", "[\"\\u12\"]", "four hexadecimal digits expected"},
        {"lone high surrogate", "[\"\\ud800x\"]", "a high surrogate without a low one"},
        {"lone low surrogate", "[\"\\udc00\"]", "a low surrogate without a high one"},
        {"overlong UTF-8", "[\"\xC0\xAF\"]", "invalid UTF-8"},
        {"UTF-8 surrogate", "[\"\xED\xA0\x80\"]", "invalid UTF-8"},
        {"cut UTF-8", "[\"\xE2\x82", "invalid UTF-8"},
        {"misspelt literal", "[ture]", "expected a value"},
        {"cut literal", "[nul", "inside a literal"},
        {"65 levels", std::string(65, '[') + std::string(65, ']'), "nested deeper than 64 levels"},
    };
    // Each case must fail with its reason in the error text and must leave the document without a
    // root.
    for (const auto& c : cases)
    {
        CJsonDocument doc;
        std::string error = Parsed(c.text, &doc);
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.name << ": " << error;
        EXPECT_EQ(CJsonDocument::NONE, doc.Root()) << c.name;
    }
}

TEST(JsonReader, ReadsEscapesSurrogatesAndNestingUpToTheLimit)
{
    CJsonDocument doc;
    ASSERT_EQ("", Parsed("\xEF\xBB\xBF{\"a\\u0062\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\\u0000z\","
                         "\"n\":-1.5e+3,\"l\":[true,false,null],\"o\":{}}",
                         &doc));
    DWORD root = doc.Root();
    // 16 bytes: eight single-byte escapes, 2 bytes for U+00E9, 4 for the surrogate pair, then the
    // NUL and z.
    EXPECT_EQ(std::string("\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\0z", 16), TextOf(doc, doc.Member(root, "ab")));
    // A number keeps its written form.
    EXPECT_EQ("-1.5e+3", TextOf(doc, doc.Member(root, "n")));
    DWORD list = doc.Member(root, "l");
    EXPECT_EQ(JSON_TRUE, doc.Type(doc.First(list)));
    // First, then Next twice, reaches the third element, null.
    EXPECT_EQ(JSON_NULL, doc.Type(doc.Next(doc.Next(doc.First(list)))));
    EXPECT_EQ(JSON_OBJECT, doc.Type(doc.Member(root, "o")));
    EXPECT_EQ(CJsonDocument::NONE, doc.Member(root, "missing"));

    CJsonDocument deep;
    // 64 nested arrays are still accepted, while 65 are refused above.
    EXPECT_EQ("", Parsed(std::string(64, '[') + std::string(64, ']'), &deep));
}

TEST(JsonWriter, EscapesEveryControlByteAndConvertsTheCodePage)
{
    testutil::ScopedWorkDir dir;
    {
        HANDLE file = CreateFileA("out.json", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        CJsonWriter writer(file);
        writer.BeginObject();
        writer.Name("a");
        writer.AnsiString("\x01\x1f\"\\\x7f\t/");
        writer.Name("b");
        writer.BeginArray();
        writer.Integer(-9223372036854775807LL - 1);
        writer.Boolean(TRUE);
        writer.Null();
        writer.AnsiString(NULL);
        writer.EndArray();
        writer.EndObject();
        EXPECT_TRUE(writer.Finish());
        CloseHandle(file);
    }
    EXPECT_EQ("{\"a\":\"\\u0001\\u001f\\\"\\\\\\u007f\\t/\",\"b\":[-9223372036854775808,true,null,null]}",
              testutil::ReadFileBytes("out.json"));

    // Every byte of the ANSI code page comes back from the reader as the system converts it.
    std::string bytes;
    // Bytes 1 to 255: the writer converts them from the ANSI code page to UTF-8, and the expected
    // text comes from the system's own conversion of the same bytes.
    for (int byte = 1; byte < 256; ++byte)
        bytes += static_cast<char>(byte);
    {
        HANDLE file = CreateFileA("bytes.json", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        CJsonWriter writer(file);
        writer.AnsiString(bytes.data(), bytes.size());
        EXPECT_TRUE(writer.Finish());
        CloseHandle(file);
    }
    WCHAR wide[512] = {0};
    // 255 bytes give at most 255 UTF-16 units, within the 512, and each unit takes at most 3 bytes
    // of UTF-8.
    int wideLength = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide, 512);
    char utf8[2048] = {0};
    int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, utf8, sizeof(utf8), NULL, NULL);
    CJsonDocument doc;
    ASSERT_EQ("", Parsed(testutil::ReadFileBytes("bytes.json"), &doc));
    EXPECT_EQ(std::string(utf8, static_cast<size_t>(utf8Length)), TextOf(doc, doc.Root()));
}

TEST(JsonWriter, FailedWriteIsReported)
{
    // Writing to an invalid handle fails, and that failure must show in Finish's result.
    CJsonWriter writer(INVALID_HANDLE_VALUE);
    writer.Null();
    EXPECT_FALSE(writer.Finish());
}
