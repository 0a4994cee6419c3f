// The URL prefix page of the real program, driven from outside after a real run over a changed
// default prefix, prefix list entries and a style sheet under each root: the list, the fields,
// and Fix it giving well-known entries their standard prefix back, deleting others (also one
// whose name holds "=" or is longer than the page once kept), removing one root's style sheet,
// and changing nothing in a key the user may not change.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/browser_page_util.h"
#include "tests/testutil.h"

namespace
{
using browserpage::Describe;
using browserpage::Missing;
using browserpage::ReadStored;
using browserpage::StoredValue;
using browserpage::Sz;

const char kDefaultPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix";
const char kPrefixes[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes";
const char kStyles[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Styles";
const char kFixed[] = "Prompt|Fix url prefix successfully";
const std::string kLongName = "sentrova-prefix-with-a-name-much-longer-than-fifty-characters-x";

struct Seeded
{
    std::string name;
    const char* prefix;
};

const Seeded kSeeded[] = {
    {"www", "http://evil.example/?"}, {"ftp", "ftp://"}, {"gopher", "http://wrong.example/"},
    {"search", "http://search.example/"}, {kLongName, "http://long.example/"}, {"a=b", "http://odd.example/"},
    {"a", "http://keep.example/"},
};

std::string Listed(const std::string& name, const std::string& value)
{
    char text[512];
    wsprintfA(text, "%15s : %s", name.c_str(), value.c_str());
    return text;
}

class UrlPrefixPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_LOCAL_MACHINE, kDefaultPrefix, NULL, REG_SZ, Sz("ftp://").data));
        for (const Seeded& seeded : kSeeded)
            ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_LOCAL_MACHINE, kPrefixes, seeded.name.c_str(), REG_SZ,
                                                           Sz(seeded.prefix).data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kStyles, "User Stylesheet", REG_SZ,
                                                       Sz("C:\\Styles\\My.css").data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_LOCAL_MACHINE, kStyles, "User Stylesheet", REG_SZ,
                                                       Sz("C:\\Styles\\plain.css").data));
    }

    // Selects the line and presses Fix it; the boxes shown.
    std::vector<std::string> Fix(const std::string& line, size_t boxes)
    {
        if (!m_session.Select(line))
            return {"not listed: " + line};
        return m_session.Press(browserpage::PREFIX_FIX, boxes);
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedRegValues m_defaultPrefix{HKEY_LOCAL_MACHINE, kDefaultPrefix, {""}};
    testutil::ScopedRegValues m_prefixes{HKEY_LOCAL_MACHINE, kPrefixes};
    testutil::ScopedRegValues m_userStyle{HKEY_CURRENT_USER, kStyles, {"User Stylesheet"}};
    testutil::ScopedRegValues m_machineStyle{HKEY_LOCAL_MACHINE, kStyles, {"User Stylesheet"}};
    browserpage::PageSession m_session;
};

TEST_F(UrlPrefixPageTest, ShowsEachItemAndRestoresIt)
{
    bool skipped = false;
    bool opened = m_session.RunAndOpen(browserpage::PREFIX_CATEGORY, &skipped);
    if (skipped)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(opened);
    // The changed default prefix and the hijacker's style sheet.
    EXPECT_EQ(std::vector<std::string>{"Url Prefix (2)"}, m_session.Sheet().TabTexts());
    EXPECT_EQ(10u, m_session.Lines().size());

    const struct
    {
        std::string line;
        const char* prefix;
        const char* url;
        const char* verdict;
    } cases[] = {
        {Listed("Default Prefix", "ftp://"), "Default Prefix", "ftp://", "Yes, it will hijack your browser"},
        {Listed("www", "http://evil.example/?"), "www", "http://evil.example/?", "Yes, it will hijack your browser"},
        {Listed("search", "http://search.example/"), "search", "http://search.example/", "No, it is normal"},
        // A name holding "=" is shown cut at it, as the line reads.
        {Listed("a", "b=http://odd.example/"), "a", "b=http://odd.example/", "No, it is normal"},
        {Listed(kLongName, "http://long.example/"), kLongName.c_str(), "http://long.example/", "No, it is normal"},
        {Listed("User StyleSheet", "c:\\styles\\my.css"), "HKCU\\User Stylesheet", "c:\\styles\\my.css",
         "Yes, it will hijack your browser"},
        {Listed("User StyleSheet", "c:\\styles\\plain.css"), "HKLM\\User Stylesheet", "c:\\styles\\plain.css",
         "No, it is normal"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(m_session.Select(c.line));
        EXPECT_EQ(c.prefix, m_session.Field(browserpage::PREFIX_NAME));
        EXPECT_EQ(c.url, m_session.Field(browserpage::PREFIX_URL));
        EXPECT_EQ(c.verdict, m_session.Field(browserpage::PREFIX_MALICIOUS));
    }

    // The default prefix gets "http://", also when it has it already.
    const std::vector<std::string> fixed = {kFixed};
    EXPECT_EQ(fixed, Fix(Listed("Default Prefix", "ftp://"), 1));
    EXPECT_EQ(Sz("http://"), ReadStored(HKEY_LOCAL_MACHINE, kDefaultPrefix, NULL));
    EXPECT_EQ(fixed, Fix(Listed("Default Prefix", "ftp://"), 1));
    EXPECT_EQ(Sz("http://"), ReadStored(HKEY_LOCAL_MACHINE, kDefaultPrefix, NULL));

    // Well-known entries get their standard prefix back, any other entry is deleted - the one
    // the line lists, whatever its name holds. The lines stay until the next run.
    const struct
    {
        std::string line;
        std::string name;
        StoredValue after;
    } entries[] = {
        {Listed("www", "http://evil.example/?"), "www", Sz("http://")},
        {Listed("search", "http://search.example/"), "search", Missing()},
        {Listed(kLongName, "http://long.example/"), kLongName, Missing()},
        {Listed("a", "b=http://odd.example/"), "a=b", Missing()},
    };
    for (const auto& entry : entries)
    {
        SCOPED_TRACE(entry.line);
        EXPECT_EQ(fixed, Fix(entry.line, 1));
        StoredValue stored = ReadStored(HKEY_LOCAL_MACHINE, kPrefixes, entry.name.c_str());
        EXPECT_EQ(entry.after, stored) << Describe(stored);
    }
    EXPECT_EQ(Sz("http://keep.example/"), ReadStored(HKEY_LOCAL_MACHINE, kPrefixes, "a"));
    EXPECT_EQ(10u, m_session.Lines().size());

    // One root's style sheet at a time; one already removed by hand gives no message.
    EXPECT_EQ(std::vector<std::string>{"Success|Fix Successfully!"},
              Fix(Listed("User StyleSheet", "c:\\styles\\plain.css"), 1));
    EXPECT_EQ(Missing(), ReadStored(HKEY_LOCAL_MACHINE, kStyles, "User Stylesheet"));
    EXPECT_EQ(Sz("C:\\Styles\\My.css"), ReadStored(HKEY_CURRENT_USER, kStyles, "User Stylesheet"));
    ASSERT_TRUE(browserpage::DeleteStored(HKEY_CURRENT_USER, kStyles, "User Stylesheet"));
    EXPECT_TRUE(Fix(Listed("User StyleSheet", "c:\\styles\\my.css"), 0).empty());

    // The prefix list as a user without administrator rights has it: nothing said, nothing changed.
    {
        browserpage::ScopedReadOnlyKey readOnly(HKEY_LOCAL_MACHINE, kPrefixes);
        ASSERT_TRUE(readOnly.IsReadOnly());
        EXPECT_TRUE(Fix(Listed("gopher", "http://wrong.example/"), 0).empty());
        EXPECT_EQ(Sz("http://wrong.example/"), ReadStored(HKEY_LOCAL_MACHINE, kPrefixes, "gopher"));
    }
    EXPECT_TRUE(m_session.Sheet().Close());
}
}
