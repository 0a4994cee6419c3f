/*
 * Tests the overall log, whose header WriteLogHeader writes to overall.log in the current
 * directory. The header is a fixed star-framed block naming the Windows version and the local
 * time. The handle is stored in the panel's m_hLog and also returned, still open and unshared.
 * ReadLastScanTime reads the time back from a closed log. Any test that keeps the handle closes it
 * and resets m_hLog, so that the CNullScanPanel destructor does not close it a second time.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/overall_log.h"
#include "tests/null_scan_panel.h"
#include "tests/testutil.h"

namespace
{
// The fields are unpadded %d, so 6 March 2004 at 09:05:07 prints "2004-3-6 9:5:7".
std::string ExpectedHeader(const char* osName, const SYSTEMTIME& t)
{
    char timeLine[128];
    wsprintfA(timeLine, "* Log created time : %d-%d-%d %d:%d:%d\r\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
              t.wSecond);
    const std::string stars = "*************************************************************\r\n";
    return stars + "* Sentrova Windows 3.0\r\n" + "* Sentrova Log For Windows " + osName + "\r\n" + timeLine +
           "* For more information,please visit:\r\n" + "* WebSite: " + kMakerWebSite + "\r\n" +
           "*               OR\r\n" + "* Support: " + kMakerSupportMail + "\r\n" + stars;
}

// The header must match for the time read just before or just after it was written.
void ExpectHeader(const std::string& log, const char* osName, const SYSTEMTIME& before, const SYSTEMTIME& after)
{
    // The clock may tick between reading the time and writing the header, so either time is
    // accepted; the second comparison is the one reported, so a failure shows a diff.
    if (log == ExpectedHeader(osName, after))
        return;
    EXPECT_EQ(ExpectedHeader(osName, before), log);
}
}

TEST(OverallLog, HeaderIsWrittenByteForByteAndLeftOpen)
{
    testutil::ScopedWorkDir dir;
    CNullScanPanel panel;
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    HANDLE log = WriteLogHeader(&panel);
    GetLocalTime(&after);
    ASSERT_NE(INVALID_HANDLE_VALUE, log);
    EXPECT_EQ(log, panel.m_hLog);

    // Open without sharing: nobody else may open it, not even to read.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("overall.log", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                NULL, OPEN_EXISTING, 0, NULL));
    char buffer[8];
    // Returns 0 while the writer still holds the file unshared.
    EXPECT_EQ(0, ReadLastScanTime(buffer));

    CloseHandle(log);
    // Reset so that the panel destructor does not close the already closed handle.
    panel.m_hLog = INVALID_HANDLE_VALUE;
    // Wine reports Windows 7 to the tests: none of the names applies.
    ExpectHeader(testutil::ReadFileBytes("overall.log"), "", before, after);
}

// The reported version is set per executable name, so each version runs the probe program as its
// own process. 98 and Me share one name, and win7 gives an empty name.
TEST(OverallLog, HeaderNamesTheWindowsVersion)
{
    struct VersionCase
    {
        const char* wineVersion;
        const char* osName;
    };
    const VersionCase cases[] = {
        {"win98", "98/Me"}, {"winme", "98/Me"}, {"nt40", "NT"}, {"win2k", "2000"}, {"winxp", "XP"}, {"win7", ""},
    };
    for (const VersionCase& c : cases)
    {
        testutil::ScopedWorkDir dir;
        testutil::ScopedWineVersion version("log_probe.exe", c.wineVersion);
        SYSTEMTIME before, after;
        GetLocalTime(&before);
        ASSERT_EQ(0, testutil::RunProcess("\"" + testutil::BinDir() + "\\log_probe.exe\"")) << c.wineVersion;
        GetLocalTime(&after);
        ExpectHeader(testutil::ReadFileBytes("overall.log"), c.osName, before, after);
    }
}

TEST(OverallLog, NewHeaderClosesThePreviousLogAndReplacesIt)
{
    testutil::ScopedWorkDir dir;
    testutil::WriteFileBytes("overall.log", std::string(5000, 'x'));
    CNullScanPanel panel;
    // The second call succeeds only because the first handle was closed inside WriteLogHeader,
    // since the file is opened without sharing. The old 5000 bytes must be gone, which shows the
    // file is truncated.
    HANDLE first = WriteLogHeader(&panel);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    HANDLE second = WriteLogHeader(&panel);
    ASSERT_NE(INVALID_HANDLE_VALUE, second);
    EXPECT_EQ(second, panel.m_hLog);
    CloseHandle(second);
    panel.m_hLog = INVALID_HANDLE_VALUE;
    std::string log = testutil::ReadFileBytes("overall.log");
    EXPECT_EQ(0u, log.find("****"));
    EXPECT_EQ(std::string::npos, log.find('x'));
}

TEST(OverallLog, HeaderFailsQuietlyWhenTheLogIsHeld)
{
    testutil::ScopedWorkDir dir;
    // A handle opened without sharing blocks any other open, so WriteLogHeader must return
    // INVALID_HANDLE_VALUE and leave m_hLog invalid.
    HANDLE holder = CreateFileA("overall.log", GENERIC_READ, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    CNullScanPanel panel;
    EXPECT_EQ(INVALID_HANDLE_VALUE, WriteLogHeader(&panel));
    EXPECT_EQ(INVALID_HANDLE_VALUE, panel.m_hLog);
    CloseHandle(holder);
}

TEST(OverallLog, ReadsTheTimeBack)
{
    testutil::ScopedWorkDir dir;
    CNullScanPanel panel;
    HANDLE log = WriteLogHeader(&panel);
    ASSERT_NE(INVALID_HANDLE_VALUE, log);
    CloseHandle(log);
    panel.m_hLog = INVALID_HANDLE_VALUE;

    std::string header = testutil::ReadFileBytes("overall.log");
    // The expected time is everything after "time :" up to the CR LF, including the leading blank
    // checked below.
    size_t start = header.find("time :") + 6;
    std::string expected = header.substr(start, header.find("\r\n", start) - start);
    ASSERT_EQ(' ', expected[0]);

    char out[260] = {0};
    EXPECT_EQ(1, ReadLastScanTime(out));
    EXPECT_EQ(expected, out);
}

TEST(OverallLog, ReadingTheTimeFollowsTheHeaderRules)
{
    const std::string stars = "*****\r\n";
    struct TimeCase
    {
        const char* name;
        std::string content;
        int result;
        std::string time;
    };
    // The time is taken from the line at index 3 or index 10, counting the stars line as 0. At
    // index 4 it is ignored, whether or not that is the file's last line. In every case shown the
    // result is 1, even with no time, and a missing final line end still works.
    const TimeCase cases[] = {
        {"standard fourth line", stars + "a\r\nb\r\n* Log created time : 2004-3-6 9:5:7\r\nrest\r\n", 1,
         " 2004-3-6 9:5:7"},
        {"fewer than four lines", stars + "a\r\nb\r\n", 1, ""},
        {"time on a later line that is not the last read",
         stars + "a\r\nb\r\nc\r\n* Log created time : 1-2-3 4:5:6\r\nd\r\n", 1, ""},
        {"time on the last line of a short file", stars + "a\r\nb\r\nc\r\n* Log created time : 1-2-3 4:5:6\r\n", 1,
         ""},
        {"time on line index 10 is the last line read",
         stars + "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n* Log created time : 7-7-7 7:7:7\r\n11\r\n", 1,
         " 7-7-7 7:7:7"},
        {"time line without line end", stars + "a\r\nb\r\n* Log created time : 2004-5-6 7:8:9", 1,
         " 2004-5-6 7:8:9"},
    };
    for (const TimeCase& c : cases)
    {
        testutil::ScopedWorkDir dir;
        testutil::WriteFileBytes("overall.log", c.content);
        char out[260] = {0};
        EXPECT_EQ(c.result, ReadLastScanTime(out)) << c.name;
        EXPECT_EQ(c.time, out) << c.name;
    }
}

TEST(OverallLog, MissingLogGivesNoTime)
{
    testutil::ScopedWorkDir dir;
    char out[260] = {0};
    // With no log file the result is 0 and the output buffer stays empty.
    EXPECT_EQ(0, ReadLastScanTime(out));
    EXPECT_STREQ("", out);
}
