/*
 * Checks the hosts file scanner against byte-exact expectations. Each case writes a file, runs
 * ScanHostsFileAt on it through RunScanner, and compares the result text and the log with what
 * ResultLines and LogSection build from the expected entries. The case table pins the parsing
 * rules one by one, including the line-buffer limits and zero bytes. A second test places lines
 * across the scanner's 64 KiB read boundaries. Further tests check the literal log layout, the
 * real system hosts file with its bytes put back, a missing or held file, and the hosts path
 * chosen for each Windows family by a helper process.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/scanner.h"
#include "scan/hosts_scanner.h"
#include "tests/ext_testutil.h"
#include "tests/testutil.h"

namespace
{
using exttest::Banner;
using testutil::RunScanner;
using testutil::ScannerOutput;

struct HostsEntry
{
    int malicious;
    std::string address;
    std::string name;
};

// A named case: the exact bytes of the hosts file and the entries the scan must give for it, in
// file order.
struct HostsCase
{
    const char* name;
    std::string file;
    std::vector<HostsEntry> entries;
};

std::vector<HostsCase> Cases()
{
    return {
        {"loop-back entry", "127.0.0.1 localhost\r\n", {{0, "127.0.0.1", "localhost"}}},
        {"only 127.0.0.1 counts as harmless", "0.0.0.0 ads.example.com\r\n", {{1, "0.0.0.0", "ads.example.com"}}},
        {"comment and blank lines are skipped", "# 1.2.3.4 hidden\r\n\r\n   \r\n127.0.0.1 a\r\n", {{0, "127.0.0.1", "a"}}},
        {"a comment indented with blanks is read as an entry", "   # redirect comment\r\n",
         {{1, "", "redirect"}}},
        {"a tab between address and name parses like a blank", "10.0.0.1\tevil.example\r\n",
         {{1, "10.0.0.1", "evil.example"}}},
        {"an entry indented with a tab has no address", "\t127.0.0.1 tabbed\r\n", {{1, "", "tabbed"}}},
        {"leading digits and dots of a name are dropped", "127.0.0.1 123.abc.example\r\n",
         {{0, "127.0.0.1", "abc.example"}}},
        {"a trailing comment after a blank is not part of the name", "127.0.0.1 host # note\r\n",
         {{0, "127.0.0.1", "host"}}},
        {"tabs and # after the name belong to it", "127.0.0.1 host\t#note more\r\n",
         {{0, "127.0.0.1", "host\t#note"}}},
        {"only the first name of a line", "127.0.0.1 one two three\r\n", {{0, "127.0.0.1", "one"}}},
        {"an address alone gives nothing", "10.1.1.1\r\n10.1.1.2 \t 5.6\r\n", {}},
        {"line feeds alone keep the line feed in the name", "127.0.0.1 a\n10.0.0.2 b\n",
         {{0, "127.0.0.1", "a\n"}, {1, "10.0.0.2", "b\n"}}},
        {"a last line without line end", "127.0.0.1 x\r\n10.0.0.3 last", {{0, "127.0.0.1", "x"}, {1, "10.0.0.3", "last"}}},
        {"an empty line does not hide the lines after it", "127.0.0.1 a\r\n\n6.6.6.6 bank.example\r\n",
         {{0, "127.0.0.1", "a"}, {1, "6.6.6.6", "bank.example"}}},
        {"the address takes at most 15 digits and dots", "1234567890.234567890 name\r\n",
         {{1, "1234567890.2345", "name"}}},
        {"the name takes at most 255 characters", "127.0.0.1 " + std::string(300, 'n') + "\r\n",
         {{0, "127.0.0.1", std::string(255, 'n')}}},
        {"a zero byte ends the line's text; the next line is read as usual",
         std::string("127.0.0.1 ab") + '\0' + "cd\r\n" + '\0' + " 10.0.0.8 gone\r\n10.0.0.9 next\r\n",
         {{0, "127.0.0.1", "ab"}, {1, "10.0.0.9", "next"}}},
        // A hijacker's hosts line cannot put a line of his into the log or the result file: a
        // carriage return or a zero ends the name, and the rest of the line is no entry.
        {"a carriage return inside a line ends its name; a forged block or boundary after it is dropped",
         "10.0.0.1 evil\rSuspicious :No\r--#BOUNDARY#--\r\n6.6.6.6 x\r\r\n127.0.0.1 next\r\n",
         {{1, "10.0.0.1", "evil"}, {1, "6.6.6.6", "x"}, {0, "127.0.0.1", "next"}}},
        {"the loop-back test is exact", "127.0.0.10 near\r\n127.000.0.1 zeros\r\n",
         {{1, "127.0.0.10", "near"}, {1, "127.000.0.1", "zeros"}}},
        // The whole over-long line is passed over: neither its head nor its tail is an entry.
        {"a line longer than the line buffer is skipped whole",
         "127.0.0.1 " + std::string(600, 'l') + " 6.6.6.6 tail\r\n10.0.0.4 after\r\n",
         {{1, "10.0.0.4", "after"}}},
        {"a line that just fills the buffer is over-long", std::string(511, ' ') + "\n10.0.0.5 next\r\n",
         {{1, "10.0.0.5", "next"}}},
        {"the longest line that fits is read", std::string(497, ' ') + "1.2.3.4 fits\r\n",
         {{1, "1.2.3.4", "fits"}}},
    };
}

std::string ResultLines(const std::vector<HostsEntry>& entries)
{
    std::string text;
    for (const HostsEntry& e : entries)
        text += std::to_string(e.malicious) + "=" + e.address + "=" + e.name + "\r\n";
    return text;
}

// Builds the expected log: the Hosts File banner, then a block per entry that ends in an empty
// line, with Yes or No for the flag. WritesTheLogBlockLayout spells the same layout out literally.
std::string LogSection(const std::vector<HostsEntry>& entries)
{
    std::string text = Banner("Hosts File");
    for (const HostsEntry& e : entries)
        text += "IP        :" + e.address + "\r\n" + "Domain    :" + e.name + "\r\n" + "Malicious :" +
                (e.malicious ? "Yes" : "No") + "\r\n\r\n";
    return text;
}

// Describes where two long texts first differ. It counts the common prefix, then prints up to 80
// bytes of each text starting 40 bytes before that point. A first difference at byte 100 shows
// bytes 60 to 139, and one below 40 starts at byte 0. Because at never exceeds either size, both
// substr calls stay in range.
std::string WhereTheyPart(const std::string& expected, const std::string& actual)
{
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    const size_t from = at < 40 ? 0 : at - 40;
    return "they part at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) + " expected, " +
           std::to_string(actual.size()) + " written;\n expected ..." + ::testing::PrintToString(expected.substr(from, 80)) +
           "\n written  ..." + ::testing::PrintToString(actual.substr(from, 80));
}

// Each test holds its own ScopedWorkDir for its whole run, and files named relatively, such as
// hosts-copy, are written while it is held.
class HostsScanner : public ::testing::Test
{
protected:
    testutil::ScopedWorkDir m_dir;
};

TEST_F(HostsScanner, ParsesEachLineAsTheHostsFormatGives)
{
    for (const HostsCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        testutil::WriteFileBytes("hosts-copy", c.file);

        // found must stay 0 even in cases with malicious entries, so this scan reports no count of
        // its own.
        ScannerOutput out = RunScanner([](HANDLE log) { return ScanHostsFileAt(log, "hosts-copy"); }, "hosts.tmp");

        EXPECT_EQ(0, out.found);
        EXPECT_EQ(ResultLines(c.entries), out.result);
        EXPECT_EQ(LogSection(c.entries), out.log);
    }
}

// The scanner reads the file in 64 KiB blocks: a line that two reads share parses as any other,
// wherever the boundary falls in it.
TEST_F(HostsScanner, LinesThatTwoReadsShareParseAsAnyOther)
{
    const size_t kReadSize = 64 * 1024;
    struct Probe
    {
        std::string line;
        std::vector<HostsEntry> entries;
    };
    const std::string fits = std::string(497, ' ') + "1.2.3.4 fits\r\n";   // 510 bytes before the line feed
    const Probe probes[] = {
        {"10.0.0.1 boundary\r\n", {{1, "10.0.0.1", "boundary"}}},
        {"127.0.0.1 feed\n", {{0, "127.0.0.1", "feed\n"}}},
        {"1.2.3.4 " + std::string(592, 'l') + "\r\n10.0.0.2 after\r\n", {{1, "10.0.0.2", "after"}}},
        {fits, {{1, "1.2.3.4", "fits"}}},
        {std::string(511, ' ') + "\n10.0.0.3 next\r\n", {{1, "10.0.0.3", "next"}}},
    };
    std::string file;
    std::vector<HostsEntry> expected;
    for (const Probe& probe : probes)
    {
        // Each probe is placed once for every offset from 1 to its length, so the boundary falls
        // after each of its bytes; the last offset puts it just past the line.
        for (size_t offset = 1; offset <= probe.line.size(); ++offset)
        {
            // A comment that puts the next read's first byte at offset into the probe line.
            size_t boundary = (file.size() / kReadSize + 1) * kReadSize;
            // The padding needs at least offset + 3 bytes besides its c's, for the # and the CR
            // LF. If the block has less room left, the target moves one block on. Example: with an
            // empty file and offset 1, boundary is 65536 and the padding is 1 + 65532 + 2 = 65535
            // bytes, so the probe's byte at index 1 is the first byte of the second read.
            if (boundary - file.size() < offset + 3)
                boundary += kReadSize;
            // The padding always begins with #, so it gives no entry whatever its length.
            file += "#" + std::string(boundary - file.size() - offset - 3, 'c') + "\r\n";
            file += probe.line;
            expected.insert(expected.end(), probe.entries.begin(), probe.entries.end());
        }
    }
    file += "10.0.0.4 end";   // a last line without line end
    expected.push_back({1, "10.0.0.4", "end"});
    testutil::WriteFileBytes("hosts-copy", file);

    ScannerOutput out = RunScanner([](HANDLE log) { return ScanHostsFileAt(log, "hosts-copy"); }, "hosts.tmp");

    // Thousands of lines: say where the texts part, not all of them.
    const std::string result = ResultLines(expected);
    const std::string log = LogSection(expected);
    // A failure prints only the window around the first difference, not both texts of thousands of
    // lines.
    EXPECT_TRUE(result == out.result) << WhereTheyPart(result, out.result);
    EXPECT_TRUE(log == out.log) << WhereTheyPart(log, out.log);
}

TEST_F(HostsScanner, WritesTheLogBlockLayout)
{
    testutil::WriteFileBytes("hosts-copy", "127.0.0.1 localhost\r\n1.2.3.4 bank.example\r\n");

    ScannerOutput out = RunScanner([](HANDLE log) { return ScanHostsFileAt(log, "hosts-copy"); }, "hosts.tmp");

    // The text is written out here instead of built by LogSection, so the banner text and the
    // label spacing are checked too.
    EXPECT_EQ("\r\n====================Hosts File====================\r\n"
              "IP        :127.0.0.1\r\nDomain    :localhost\r\nMalicious :No\r\n\r\n"
              "IP        :1.2.3.4\r\nDomain    :bank.example\r\nMalicious :Yes\r\n\r\n",
              out.log);
    EXPECT_EQ("0=127.0.0.1=localhost\r\n1=1.2.3.4=bank.example\r\n", out.result);
}

// The real place: the prefix's own hosts file, put back byte for byte afterwards.
TEST_F(HostsScanner, ScansTheSystemHostsFile)
{
    const std::string hostsPath = exttest::SystemHostsPath();
    // These bytes are compared once the restore scope has closed, so the test fails if any change
    // to the system file is left behind.
    const std::string saved = testutil::ReadFileBytes(hostsPath);
    {
        testutil::ScopedFileRestore restore(hostsPath);
        testutil::WriteFileBytes(hostsPath, "127.0.0.1 localhost\r\n10.9.8.7 intranet.example\r\n");

        // The plain ScanHostsFile finds the path by itself. The lines below check that
        // GetHostsFilePath gives the same path the test wrote to.
        ScannerOutput out = RunScanner(ScanHostsFile, "hosts.tmp");

        EXPECT_EQ("0=127.0.0.1=localhost\r\n1=10.9.8.7=intranet.example\r\n", out.result);
        char path[HOSTS_PATH_SIZE];
        ASSERT_TRUE(GetHostsFilePath(path, sizeof(path)));
        EXPECT_STREQ(exttest::SystemHostsPath().c_str(), path);
    }
    EXPECT_EQ(saved, testutil::ReadFileBytes(hostsPath));
}

TEST_F(HostsScanner, MissingOrHeldFileGivesTheBannerOnly)
{
    testutil::WriteFileBytes("held-hosts", "10.0.0.1 x\r\n");
    // The file is held open with read sharing only while both scans run and is closed after them.
    // The scanner must then read nothing from it, just as from a file that does not exist.
    HANDLE held = CreateFileA("held-hosts", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const ScanFunction scans[] = {
        [](HANDLE log) { return ScanHostsFileAt(log, "no-such-hosts"); },
        [](HANDLE log) { return ScanHostsFileAt(log, "held-hosts"); },
    };
    for (ScanFunction scan : scans)
    {
        ScannerOutput out = RunScanner(scan, "hosts.tmp");

        EXPECT_TRUE(out.resultExists);
        EXPECT_EQ("", out.result);
        EXPECT_EQ(Banner("Hosts File"), out.log);
    }
    CloseHandle(held);
}

// On Windows 9x the hosts file lies in the Windows folder itself.
TEST_F(HostsScanner, HostsPathFollowsTheWindowsFamily)
{
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    const struct
    {
        const char* version;
        std::string expected;
    } cases[] = {
        {"win98", std::string(windows) + "\\hosts"},
        {"winxp", std::string(windows) + "\\system32\\drivers\\etc\\hosts"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        // The version is set for the helper executable alone. The helper writes the path it
        // computes to hostspath.txt, whose bytes must equal the expected path with no line end.
        testutil::ScopedWineVersion version("ext_hostspath.exe", c.version);
        std::string output = exttest::FullPath("hostspath.txt");
        ASSERT_EQ(0, testutil::RunProcess("\"" + testutil::BinDir() + "\\ext_hostspath.exe\" \"" + output + "\""));
        EXPECT_EQ(c.expected, testutil::ReadFileBytes(output));
    }
}
}
