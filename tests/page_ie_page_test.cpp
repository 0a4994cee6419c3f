// The IE page page of the real program, driven from outside after a real run over start and
// search pages seeded under both roots: the list, the fields, and Fix it writing the address the
// user typed - refused when it is the same address, written again on a second press, an empty
// one written as it is, and nothing in a machine key the user may not change.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/browser_page_util.h"
#include "tests/testutil.h"

namespace
{
using browserpage::Describe;
using browserpage::ReadStored;
using browserpage::Sz;

const char kBrowser[] = "Software\\Microsoft\\Internet Explorer";
const char kMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const std::vector<std::string> kBrowserValues = {"Search", "SearchURL"};
const std::vector<std::string> kMainValues = {"Start Page", "Default_Page_URL", "Default_Search_URL", "Search Bar",
                                              "Search Page"};
const char kUnchanged[] = "Prompt|You didn't change the page URL";
const char kFixed[] = "Success|Fix Successfully!";

class IEPagePageTest : public testing::Test
{
protected:
    IEPagePageTest() : m_session({"page | *evil.example* | 1 | Test Hijacker"}) {}

    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kMain, "Start Page", REG_SZ,
                                                       Sz("http://evil.example/start").data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kMain, "Search Page", REG_SZ,
                                                       Sz("http://search.example/?q=a=b").data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_LOCAL_MACHINE, kMain, "Start Page", REG_SZ,
                                                       Sz("http://www.example.com/").data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_LOCAL_MACHINE, kMain, "Search Bar", REG_SZ, Sz("").data));
    }

    std::vector<std::string> Fix(const std::string& typed, size_t boxes)
    {
        m_session.Type(browserpage::IEPAGE_URL, typed);
        return m_session.Press(browserpage::IEPAGE_FIX, boxes);
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedRegValues m_userBrowser{HKEY_CURRENT_USER, kBrowser, kBrowserValues};
    testutil::ScopedRegValues m_userMain{HKEY_CURRENT_USER, kMain, kMainValues};
    testutil::ScopedRegValues m_machineBrowser{HKEY_LOCAL_MACHINE, kBrowser, kBrowserValues};
    testutil::ScopedRegValues m_machineMain{HKEY_LOCAL_MACHINE, kMain, kMainValues};
    browserpage::PageSession m_session;
};

TEST_F(IEPagePageTest, ShowsEachPageAndWritesTheAddressTyped)
{
    bool skipped = false;
    bool opened = m_session.RunAndOpen(browserpage::IEPAGE_CATEGORY, &skipped);
    if (skipped)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::vector<std::string>{"IE Pages (1)"}, m_session.Sheet().TabTexts());
    EXPECT_EQ(std::vector<std::string>(
                  {"HKCU -- Search Page", "HKCU -- Start Page", "HKLM -- Search Bar", "HKLM -- Start Page"}),
              m_session.Lines());

    const struct
    {
        const char* line;
        const char* name;
        const char* url;
        const char* path;
        const char* verdict;
    } cases[] = {
        {"HKCU -- Start Page", "Start Page", "http://evil.example/start", "HKCU\\Software\\Microsoft\\Internet Explorer\\Main",
         "Yes, This will hijack your browser"},
        {"HKCU -- Search Page", "Search Page", "http://search.example/?q=a=b",
         "HKCU\\Software\\Microsoft\\Internet Explorer\\Main", "Basically it is normal, you can change it here"},
        {"HKLM -- Search Bar", "Search Bar", "", "HKLM\\Software\\Microsoft\\Internet Explorer\\Main",
         "Basically it is normal, you can change it here"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(m_session.Select(c.line));
        EXPECT_EQ(c.name, m_session.Field(browserpage::IEPAGE_NAME));
        EXPECT_EQ(c.url, m_session.Field(browserpage::IEPAGE_URL));
        EXPECT_EQ(c.path, m_session.Field(browserpage::IEPAGE_PATH));
        EXPECT_EQ(c.verdict, m_session.Field(browserpage::IEPAGE_MALICIOUS));
    }
    // The address the user types is what the page keeps of one, and no more.
    HWND url = GetDlgItem(m_session.Sheet().Page(), browserpage::IEPAGE_URL);
    EXPECT_EQ(259, SendMessageA(url, EM_GETLIMITTEXT, 0, 0));

    // The user's start page: the same address in other letters is no change; a new one is
    // written, and written again on a second press (the page keeps the run's address).
    ASSERT_TRUE(m_session.Select("HKCU -- Start Page"));
    EXPECT_EQ(std::vector<std::string>{kUnchanged}, m_session.Press(browserpage::IEPAGE_FIX, 1));
    EXPECT_EQ(std::vector<std::string>{kUnchanged}, Fix("HTTP://EVIL.EXAMPLE/START", 1));
    EXPECT_EQ(Sz("http://evil.example/start"), ReadStored(HKEY_CURRENT_USER, kMain, "Start Page"));
    EXPECT_EQ(std::vector<std::string>{kFixed}, Fix("http://www.sentrova.com/", 1));
    EXPECT_EQ(Sz("http://www.sentrova.com/"), ReadStored(HKEY_CURRENT_USER, kMain, "Start Page"));
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kMain, "Start Page", REG_SZ, Sz("x").data));
    EXPECT_EQ(std::vector<std::string>{kFixed}, m_session.Press(browserpage::IEPAGE_FIX, 1));
    EXPECT_EQ(Sz("http://www.sentrova.com/"), ReadStored(HKEY_CURRENT_USER, kMain, "Start Page"));
    EXPECT_EQ("Yes, This will hijack your browser", m_session.Field(browserpage::IEPAGE_MALICIOUS));

    // The machine's start page, emptied: an empty text is written as it is.
    ASSERT_TRUE(m_session.Select("HKLM -- Start Page"));
    EXPECT_EQ(std::vector<std::string>{kFixed}, Fix("", 1));
    browserpage::StoredValue stored = ReadStored(HKEY_LOCAL_MACHINE, kMain, "Start Page");
    EXPECT_EQ(Sz(""), stored) << Describe(stored);

    // A machine key the user may not change: nothing said, nothing written.
    {
        browserpage::ScopedReadOnlyKey readOnly(HKEY_LOCAL_MACHINE, kMain);
        ASSERT_TRUE(readOnly.IsReadOnly());
        ASSERT_TRUE(m_session.Select("HKLM -- Search Bar"));
        EXPECT_TRUE(Fix("http://bar.example/", 0).empty());
        EXPECT_EQ(Sz(""), ReadStored(HKEY_LOCAL_MACHINE, kMain, "Search Bar"));
    }
    EXPECT_EQ(4u, m_session.Lines().size());
    EXPECT_TRUE(m_session.Sheet().Close());
}
}
