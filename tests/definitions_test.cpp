// The definitions reader: what it accepts, and the line and message of what it refuses.

#include <gtest/gtest.h>

#include "refserver/definitions.h"

#include <string>

using refdefs::DefinitionError;
using refdefs::Definitions;
using refdefs::ParseDefinitions;
using refdefs::Rule;
using refdefs::RuleKind;
using refdefs::VersionLine;

namespace
{

const char kHead[] = "[Sentrova Definitions 1]\nversion=1.0\n";

// Holds the reader's boolean result next to its outputs, so one case can check the rules it kept
// and the errors together.
struct ParseResult
{
    bool ok = false;
    Definitions definitions;
    std::vector<DefinitionError> errors;
};

// Local definitions use VersionLine::Optional, and every other caller here needs the version line.
ParseResult Parse(const std::string& text, VersionLine versionLine = VersionLine::Required)
{
    ParseResult result;
    result.ok = ParseDefinitions(text, versionLine, result.definitions, result.errors);
    return result;
}

struct BadLineCase
{
    const char* line;
    const char* message;
};

// Each line below is read with the header before it and a good rule after it. The message must
// match exactly. The flag range stops at 2147483647, the largest 32-bit int, and a missing,
// negative or larger flag gets the same message.
const BadLineCase kBadLines[] = {
    {"proces | a.exe | 1 | t", "unknown check 'proces'"},
    {"process | a.exe | 1", "expected 4 fields 'check | pattern | flag | text', found 3"},
    {"process | a.exe | 1 | t | u", "expected 4 fields 'check | pattern | flag | text', found 5"},
    {"process |  | 1 | t", "empty pattern"},
    {"process | a.exe | 0 | t", "flag 0 flags nothing (only module rules use 0, for normal)"},
    {"process | a.exe | -1 | t", "flag '-1' is not a whole number from 0 to 2147483647"},
    {"process | a.exe | 2147483648 | t", "flag '2147483648' is not a whole number from 0 to 2147483647"},
    {"process | a.exe | | t", "flag '' is not a whole number from 0 to 2147483647"},
    {"lsp | Evil* | 10 | t", "lsp flags are one digit from 1 to 9"},
    {"process | a.exe | 1 | a=b", "text must not contain '=' (callers store it in '='-separated result files)"},
    {"process | a.exe | 1 | \x01", "the text holds a control character"},
    {"port | tcp:0 | 1 | t", "port number '0' is not between 1 and 65535"},
    {"port | tcp:65536 | 1 | t", "port number '65536' is not between 1 and 65535"},
    {"port | icmp:80 | 1 | t", "unknown port protocol 'icmp' (tcp, udp or *)"},
    {"port | 80 | 1 | t", "port pattern must be tcp:N, udp:N or *:N, optionally followed by :listen"},
    {"port | tcp:80:listen:now | 1 | t",
     "port pattern must be tcp:N, udp:N or *:N, optionally followed by :listen"},
    {"port | tcp:80:open | 1 | t", "unknown port condition 'open' (only listen is known)"},
    {"port | udp:80:listen | 1 | t", "udp sockets never listen: ':listen' applies to tcp and * only"},
    {"helper | {1234} | 1 | t", "class id pattern must look like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
    {"activex | {GGGGGGGG-0000-0000-0000-000000000000} | 1 | t",
     "class id pattern must look like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
    {"sharedtask | 00000000-0000-0000-0000-000000000000 | 1 | t",
     "class id pattern must look like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
    {"sso | {ABC*x} | 1 | t", "class id pattern must look like {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"},
    {"sso | dll: | 1 | t", "empty DLL pattern after 'dll:'"},
    {"prefix | www | 1 | t", "expected NAME=EXPECTED"},
    {"prefix | =http:// | 1 | t", "empty name before '='"},
    {"fileassoc | exe*=x | 1 | t", "the name before '=' is one exact name: no wildcards"},
    {"prefix | www= | 1 | t", "empty expected value after '='"},
    {"version=2", "second version line (the first is on line 2)"},
};

// Each bad rule stands on line 3, after the header and the version line.
TEST(Definitions, BadLinesReportLineAndMessage)
{
    for (const BadLineCase& c : kBadLines)
    {
        SCOPED_TRACE(c.line);
        ParseResult result = Parse(std::string(kHead) + c.line + "\nprocess | good.exe | 1 | Good\n");
        EXPECT_FALSE(result.ok);
        // One bad line gives exactly one error, with no follow-on errors for the lines after it.
        ASSERT_EQ(1u, result.errors.size());
        EXPECT_EQ(3, result.errors[0].line);
        EXPECT_EQ(c.message, result.errors[0].message);
        // The good line after it is still read.
        ASSERT_EQ(1u, result.definitions.rules.size());
        // The good rule keeps its own line number, so the numbering goes on past a refused line.
        EXPECT_EQ(4, result.definitions.rules[0].line);
    }
}

TEST(Definitions, TextLongerThanTheLargestBufferIsRefused)
{
    // 259 characters of text is the largest accepted, and one more is refused with a single error
    // on the rule's line.
    ParseResult fits = Parse(std::string(kHead) + "process | a.exe | 1 | " + std::string(259, 'x') + "\n");
    EXPECT_TRUE(fits.ok);
    ParseResult tooLong = Parse(std::string(kHead) + "process | a.exe | 1 | " + std::string(260, 'x') + "\n");
    ASSERT_EQ(1u, tooLong.errors.size());
    EXPECT_EQ(3, tooLong.errors[0].line);
    EXPECT_EQ("text longer than 259 characters", tooLong.errors[0].message);
}

struct HeaderCase
{
    const char* text;
    int line;
    const char* message;
};

// Comment and blank lines before the header are skipped, so a header problem is reported on the
// first line that is not one of them. A text with no such line reports its last line. The version
// text may have 1 to 49 characters, and the last case has 50.
const HeaderCase kBadHeaders[] = {
    {"", 1, "no header: the first line must be [Sentrova Definitions 1]"},
    {"; only a comment\n\n", 2, "no header: the first line must be [Sentrova Definitions 1]"},
    {"process | a.exe | 1 | t\n", 1, "the first line must be the header [Sentrova Definitions 1]"},
    {"; comment\n[Other Definitions 1]\nversion=1\n", 2, "the first line must be the header [Sentrova Definitions 1]"},
    {"[Sentrova Definitions 2]\nversion=1\n", 1, "unknown format version 2 (this reader knows version 1)"},
    {"[Sentrova Definitions x]\nversion=1\n", 1, "format version 'x' is not a number"},
    {"[Sentrova Definitions 1]\nprocess | a.exe | 1 | t\n", 1, "no version= line"},
    {"[Sentrova Definitions 1]\nversion=\n", 2, "the version text must have 1 to 49 characters"},
    {"[Sentrova Definitions 1]\nversion=12345678901234567890123456789012345678901234567890\n", 2,
     "the version text must have 1 to 49 characters"},
};

TEST(Definitions, BadHeadersReportLineAndMessage)
{
    // Each text is read with the version line required, and must give exactly one error on the
    // given line.
    for (const HeaderCase& c : kBadHeaders)
    {
        SCOPED_TRACE(c.text);
        ParseResult result = Parse(c.text);
        EXPECT_FALSE(result.ok);
        ASSERT_EQ(1u, result.errors.size());
        EXPECT_EQ(c.line, result.errors[0].line);
        EXPECT_EQ(c.message, result.errors[0].message);
    }
}

TEST(Definitions, ReadsEveryCheckWithCommentsBlanksAndCrLf)
{
    const char text[] =
        "; comment\r\n"
        "# another comment\r\n"
        "\r\n"
        "  [Sentrova Definitions 1]  \r\n"
        "version = 2026.12.1 \r\n"
        "process | Evil.EXE | 1 | Evil thing\r\n"
        "portprocess | C:\\Bad\\*.exe | 2 | \r\n"
        "service|Svc*|2|Suspicious service\r\n"
        "lsp | Provider | 9 | Layered\r\n"
        "module | keylog.dll | 0 | Known good\r\n"
        "autorun | *run.exe* | 1 | Run\r\n"
        "autorunname | Name | 1 | Name\r\n"
        "page | *evil.example* | 1 |\r\n"
        "port | TCP:12345:LISTEN | 3 | NetBus\r\n"
        "port | *:7 | 1 | Echo\r\n"
        "helper | {0000000A-0000-0000-0000-00000000000?} | 1 | Helper\r\n"
        "activex | {AAAAAAAA-*} | 1 | Control\r\n"
        "sso | dll:*\\evil.dll | 1 | By DLL\r\n"
        "sharedtask | * | 1 | Any task\r\n"
        "prefix | WWW = http:// | 1 | Prefix\r\n"
        "fileassoc | exefile=\"%1\" %* | 1 | Command\r\n";
    ParseResult result = Parse(text);
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0].message);
    EXPECT_EQ(1, result.definitions.formatVersion);
    EXPECT_EQ("2026.12.1", result.definitions.version);
    const std::vector<Rule>& rules = result.definitions.rules;
    // Sixteen rules follow. Their indexes: process 0, portprocess 1, service 2, lsp 3, module 4,
    // autorun 5, autorunname 6, page 7, the two ports 8 and 9, helper 10, activex 11, sso 12,
    // sharedtask 13, prefix 14, fileassoc 15.
    ASSERT_EQ(16u, rules.size());

    EXPECT_EQ(RuleKind::Process, rules[0].kind);
    // Patterns are stored in lower case, "Evil.EXE" becoming "evil.exe". A pattern without a
    // backslash matches a bare name.
    EXPECT_EQ("evil.exe", rules[0].pattern);
    EXPECT_FALSE(rules[0].matchesWholePath);
    EXPECT_EQ("Evil thing", rules[0].text);
    EXPECT_EQ(6, rules[0].line);

    EXPECT_EQ(RuleKind::PortProcess, rules[1].kind);
    // The pattern holds a backslash, so it matches a whole path. Its empty text is kept as "".
    EXPECT_TRUE(rules[1].matchesWholePath);
    EXPECT_EQ("", rules[1].text);

    EXPECT_EQ(RuleKind::Service, rules[2].kind);
    EXPECT_EQ(2, rules[2].flag);
    EXPECT_EQ(9, rules[3].flag);
    EXPECT_EQ(RuleKind::Module, rules[4].kind);
    EXPECT_EQ(0, rules[4].flag);

    EXPECT_EQ(RuleKind::Port, rules[8].kind);
    // "TCP:12345:LISTEN" is read without regard to case, giving protocol Tcp, port 12345 and
    // listening only.
    EXPECT_EQ(refdefs::PortProtocol::Tcp, rules[8].protocol);
    EXPECT_EQ(12345, rules[8].port);
    EXPECT_TRUE(rules[8].listeningOnly);
    EXPECT_EQ(refdefs::PortProtocol::Any, rules[9].protocol);
    EXPECT_FALSE(rules[9].listeningOnly);

    EXPECT_EQ(RuleKind::Sso, rules[12].kind);
    // A "dll:" pattern matches the provider's DLL, here as a whole path because of its backslash.
    EXPECT_TRUE(rules[12].matchesDll);
    EXPECT_TRUE(rules[12].matchesWholePath);

    EXPECT_EQ(RuleKind::Prefix, rules[14].kind);
    EXPECT_EQ("www", rules[14].pattern);
    EXPECT_EQ("http://", rules[14].expected);
    EXPECT_EQ(RuleKind::FileAssoc, rules[15].kind);
    // The expected command keeps its quotes and its text after the first "=".
    EXPECT_EQ("\"%1\" %*", rules[15].expected);
    EXPECT_EQ(21, rules[15].line);
}

TEST(Definitions, LocalDefinitionsNeedNoVersionAndKeepTheirGoodLines)
{
    // Without a required version, the bad third line is still reported, but both good rules are
    // kept and ok is false.
    ParseResult result = Parse("[Sentrova Definitions 1]\nprocess | a.exe | 1 | A\nnot a rule\npage | x | 1 |\n",
                               VersionLine::Optional);
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(1u, result.errors.size());
    EXPECT_EQ(3, result.errors[0].line);
    ASSERT_EQ(2u, result.definitions.rules.size());
    EXPECT_EQ("", result.definitions.version);

    ParseResult withVersion = Parse("[Sentrova Definitions 1]\nversion=local\n", VersionLine::Optional);
    EXPECT_TRUE(withVersion.ok);
    // Even when a version line is present, reading with the version line optional leaves the
    // version empty.
    EXPECT_EQ("", withVersion.definitions.version);
}

TEST(Definitions, UnknownFormatGivesNoRulesAtAll)
{
    // An unknown format version stops the reading at the header, so the valid rule after it is not
    // kept.
    ParseResult result = Parse("[Sentrova Definitions 2]\nprocess | a.exe | 1 | A\n", VersionLine::Optional);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.definitions.rules.empty());
    EXPECT_EQ(1u, result.errors.size());
}

struct WildcardCase
{
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(Definitions, WildcardMatch)
{
    // The pattern must cover the whole text, and letters match in either case. '?' stands for
    // exactly one character and '*' for any run, empty included. A pattern with no wildcard that
    // is empty matches only an empty text.
    const WildcardCase cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"**", "abc", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a*c", "abbbc", true},
        {"a*b", "aXbc", false},
        {"a*b*c", "aXbYbZc", true},
        {"*.exe", "NOTEPAD.EXE", true},
        {"*.exe", "notepad.exe.bak", false},
        {"msblast.exe", "MsBlast.Exe", true},
        {"*\\wins\\dllhost.exe", "C:\\WINDOWS\\system32\\wins\\dllhost.exe", true},
        {"*\\wins\\dllhost.exe", "C:\\WINDOWS\\system32\\dllhost.exe", false},
        {"{aaaaaaaa-*}", "{AAAAAAAA-0000-0000-0000-000000000000}", true},
    };
    for (const WildcardCase& c : cases)
        EXPECT_EQ(c.matches, refdefs::WildcardMatch(c.pattern, c.text)) << c.pattern << " / " << c.text;
    // A null pattern or a null text never matches.
    EXPECT_FALSE(refdefs::WildcardMatch(nullptr, "a"));
    EXPECT_FALSE(refdefs::WildcardMatch("a", nullptr));
}

TEST(Definitions, NormalizeCommand)
{
    // Quotes go, %SystemRoot% and %WinDir% become the Windows folder given with any trailing
    // backslash dropped, letters are lowercased, whitespace runs become one space and the ends are
    // trimmed.
    EXPECT_EQ("%1 %*", refdefs::NormalizeCommand("\"%1\" %*", "C:\\WINDOWS"));
    EXPECT_EQ("c:\\windows\\system32\\notepad.exe %1",
              refdefs::NormalizeCommand("%SystemRoot%\\system32\\NOTEPAD.EXE %1", "C:\\WINDOWS\\"));
    EXPECT_EQ("c:\\windows\\regedit.exe %1", refdefs::NormalizeCommand("%WinDir%\\regedit.exe \"%1\"", "C:\\Windows"));
    EXPECT_EQ("a b", refdefs::NormalizeCommand("  a \t  b  ", "C:\\WINDOWS"));
}

TEST(Definitions, ExpectationRulesForOneNameAreAlternatives)
{
    // The two fileassoc rules name the same file type with different expected commands. Either
    // command is accepted, and only a value matching neither is flagged.
    ParseResult result = Parse(std::string(kHead) +
                               "fileassoc | txtfile=%SystemRoot%\\system32\\notepad.exe %1 | 4 | First\n"
                               "fileassoc | txtfile=%windir%\\notepad.exe %1 | 5 | Second\n"
                               "prefix | www=http:// | 1 | Prefix\n");
    ASSERT_TRUE(result.ok);
    const std::vector<Rule>& rules = result.definitions.rules;
    const std::string windows = "C:\\WINDOWS";
    using refdefs::MatchUnexpected;
    // After normalizing, "C:\WINDOWS\NOTEPAD.EXE %1" equals the second rule's
    // "%windir%\notepad.exe %1". The quoted system32 path on the next call matches the first rule,
    // and the name matches whatever its case.
    EXPECT_EQ(nullptr, MatchUnexpected(rules, RuleKind::FileAssoc, "txtfile", "C:\\WINDOWS\\NOTEPAD.EXE %1", windows));
    EXPECT_EQ(nullptr, MatchUnexpected(rules, RuleKind::FileAssoc, "TXTFILE",
                                       "\"C:\\windows\\system32\\notepad.exe\" \"%1\"", windows));
    // When a value matches no expectation, the first rule for the name comes back, the one with
    // flag 4.
    const Rule* flagged = MatchUnexpected(rules, RuleKind::FileAssoc, "txtfile", "evil.exe %1", windows);
    ASSERT_NE(nullptr, flagged);
    EXPECT_EQ(4, flagged->flag);
    EXPECT_EQ(nullptr, MatchUnexpected(rules, RuleKind::FileAssoc, "batfile", "anything", windows));
    EXPECT_EQ(nullptr, MatchUnexpected(rules, RuleKind::Prefix, " www ", " HTTP:// ", windows));
    EXPECT_NE(nullptr, MatchUnexpected(rules, RuleKind::Prefix, "www", "http://evil.example/?", windows));
}

}  // namespace
