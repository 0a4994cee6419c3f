/*
 * Tests line reading against one table of file contents, used for both the plain ReadLine function
 * and the buffered CLineReader, so the two must give identical results. For each case a file is
 * written and opened, and the reader is called repeatedly. Each call's returned count is checked,
 * along with the bytes stored before the first zero. A guard byte just past the limit shows
 * whether anything was written beyond it. Two further tests use CLineReader::Next to check that an
 * empty line does not end reading and that 20000 numbered lines come back whole and in order.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "base/lineio.h"
#include "tests/testutil.h"

namespace
{
// Expected outcome of one read call; the text is compared only up to the first zero, so a zeroed
// buffer compares as "".
struct ReadResult
{
    int count;
    std::string buffer;   // the buffer's bytes up to the first zero
};

struct LineCase
{
    const char* name;
    std::string content;
    int limit;
    std::vector<ReadResult> reads;   // successive calls, the last one included
};

// Placed at index limit before each call; a changed guard means the reader wrote past the limit.
const char kGuard = '\x7f';

// The count excludes the line feed but includes a CR ("abc\r\n" gives 4), so an empty line and the
// end both return 0. A line longer than the limit comes back in limit-sized pieces with the buffer
// left zeroed: "abcdefgh\n" at limit 3 gives 3, 3, then 2 with "gh\n".
std::vector<LineCase> Cases()
{
    return {
        {"empty file", "", 16, {{0, ""}}},
        {"line with CR LF keeps the CR", "abc\r\n", 16, {{4, "abc\r\n"}, {0, ""}}},
        {"last line without line feed", "abc", 16, {{3, "abc"}, {0, ""}}},
        {"bare line feed reads as 0", "\nxyz\n", 16, {{0, "\n"}, {3, "xyz\n"}, {0, ""}}},
        {"two lines", "one\r\ntwo\r\n", 16, {{4, "one\r\n"}, {4, "two\r\n"}, {0, ""}}},
        {"line of exactly limit bytes", "abcd\nz", 4, {{4, ""}, {0, "\n"}, {1, "z"}}},
        {"line longer than limit is cut into zeroed pieces", "abcdefgh\n", 3,
         {{3, ""}, {3, ""}, {2, "gh\n"}, {0, ""}}},
        {"line of limit - 1 bytes keeps its line feed", "abc\n", 4, {{3, "abc\n"}, {0, ""}}},
        {"limit of one", "ab\n", 1, {{1, ""}, {1, ""}, {0, "\n"}}},
        {"limit of zero reads nothing", "abc\n", 0, {{0, ""}, {0, ""}}},
    };
}

// Each case rewrites the same lines.txt, and the read handle shares only reading, so the previous
// case's handle must be closed first.
HANDLE OpenWithContent(const std::string& content)
{
    testutil::WriteFileBytes("lines.txt", content);
    return CreateFileA("lines.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
}

template <class ReadFn>
void CheckReads(const LineCase& c, ReadFn readLine)
{
    for (size_t i = 0; i < c.reads.size(); ++i)
    {
        // The zero fill lets strnlen find where the stored bytes end, and the 8 spare bytes keep
        // the guard index inside the vector.
        std::vector<char> buffer(c.limit + 8, '\0');
        buffer[c.limit > 0 ? c.limit : 0] = kGuard;
        int count = readLine(buffer.data(), c.limit);
        EXPECT_EQ(c.reads[i].count, count) << c.name << ", call " << i;
        // Bounded by the limit, so a reader that fills all limit bytes without a terminator is
        // still measured inside the buffer; with limit 0 nothing is counted.
        size_t stored = strnlen(buffer.data(), c.limit > 0 ? c.limit : 0);
        EXPECT_EQ(c.reads[i].buffer, std::string(buffer.data(), stored)) << c.name << ", call " << i;
        EXPECT_EQ(kGuard, buffer[c.limit > 0 ? c.limit : 0]) << c.name << ": wrote past the limit";
    }
}
}

TEST(ReadLine, ReadsLinesByteForByte)
{
    testutil::ScopedWorkDir dir;
    for (const LineCase& c : Cases())
    {
        HANDLE file = OpenWithContent(c.content);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        CheckReads(c, [file](char* buffer, int limit) { return ReadLine(file, buffer, limit); });
        CloseHandle(file);
    }
}

TEST(ReadLine, BufferedReaderGivesTheSameResults)
{
    testutil::ScopedWorkDir dir;
    for (const LineCase& c : Cases())
    {
        HANDLE file = OpenWithContent(c.content);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        {
            // The reader sits in an inner scope so it is destroyed before CloseHandle closes its
            // file.
            CLineReader reader(file);
            CheckReads(c, [&reader](char* buffer, int limit) { return reader.ReadLine(buffer, limit); });
        }
        CloseHandle(file);
    }
}

// Next reports success apart from the length, so "\n" yields length 0 yet reading goes on.
// "first\r\n" gives 6 because the CR is counted and the line feed is not.
TEST(ReadLine, BufferedReaderTellsEmptyLinesFromTheEnd)
{
    testutil::ScopedWorkDir dir;
    // An empty line must not hide the lines after it.
    HANDLE file = OpenWithContent("first\r\n\n\r\nhidden=1\r\n");
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CLineReader reader(file);
    std::vector<int> lengths;
    char buffer[64];
    int length = 0;
    std::string last;
    for (;;)
    {
        memset(buffer, 0, sizeof(buffer));
        // Passing sizeof - 1 keeps the last byte zero, so copying the buffer into a std::string
        // stays in bounds.
        if (!reader.Next(buffer, sizeof(buffer) - 1, &length))
            break;
        lengths.push_back(length);
        last = buffer;
    }
    EXPECT_EQ((std::vector<int>{6, 0, 1, 9}), lengths);
    EXPECT_EQ("hidden=1\r\n", last);
    CloseHandle(file);
}

TEST(ReadLine, BufferedReaderCrossesBufferBoundaries)
{
    testutil::ScopedWorkDir dir;
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += "127.0.0.1 host" + std::to_string(i) + ".example\r\n";
    HANDLE file = OpenWithContent(content);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CLineReader reader(file);
    char buffer[256];
    int length = 0;
    int lines = 0;
    bool allIntact = true;
    for (;; ++lines)
    {
        memset(buffer, 0, sizeof(buffer));
        if (!reader.Next(buffer, sizeof(buffer) - 1, &length))
            break;
        std::string expected = "127.0.0.1 host" + std::to_string(lines) + ".example\r\n";
        // The results are folded into one flag rather than 20000 separate expectations, so a
        // failure prints once.
        allIntact = allIntact && expected == buffer;
    }
    EXPECT_EQ(20000, lines);
    EXPECT_TRUE(allIntact);
    CloseHandle(file);
}
