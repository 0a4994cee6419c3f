// The IE restriction page of the real program, driven from outside after a real run over
// restrictions seeded into the prefix: the list, the fields, and Fix it lifting a restriction,
// one already lifted by hand, and one in a policy key the user may not change.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/browser_page_util.h"
#include "tests/testutil.h"

namespace
{
using browserpage::Missing;
using browserpage::ReadStored;

const char kPolicy[] = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";

std::string Dword(DWORD value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string Listed(const char* name)
{
    char text[64];
    wsprintfA(text, "%20s - Disabled", name);
    return text;
}

class IERestrictionPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"GeneralTab", "SecurityTab", "AdvancedTab", "HomePage"})
            ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kPolicy, name, REG_DWORD, Dword(1)));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kPolicy, "ContentTab", REG_DWORD, Dword(2)));
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedRegValues m_policy{HKEY_CURRENT_USER, kPolicy};
    browserpage::PageSession m_session;
};

TEST_F(IERestrictionPageTest, ListsExplainsAndLiftsRestrictions)
{
    bool skipped = false;
    bool opened = m_session.RunAndOpen(browserpage::RESTRICTION_CATEGORY, &skipped);
    if (skipped)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::vector<std::string>{"IE Restriction (4)"}, m_session.Sheet().TabTexts());
    // Sorted by the text, leading blanks and all: the shorter the name, the earlier.
    EXPECT_EQ(std::vector<std::string>(
                  {Listed("HomePage"), Listed("GeneralTab"), Listed("AdvancedTab"), Listed("SecurityTab")}),
              m_session.Lines());
    // A plain list: nothing is drawn in red.
    LONG style = GetWindowLongA(GetDlgItem(m_session.Sheet().Page(), sheettest::PAGE_LIST), GWL_STYLE);
    EXPECT_EQ(0, style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));

    ASSERT_TRUE(m_session.Select(Listed("HomePage")));
    EXPECT_EQ("HomePage", m_session.Field(browserpage::RESTRICTION_NAME));
    EXPECT_EQ("Disabled", m_session.Field(browserpage::RESTRICTION_STATUS));
    EXPECT_EQ("You can access HomePage in IE options", m_session.Field(browserpage::RESTRICTION_TEXT));
    EXPECT_TRUE(m_session.Press(browserpage::RESTRICTION_FIX, 0).empty());
    EXPECT_EQ(Missing(), ReadStored(HKEY_CURRENT_USER, kPolicy, "HomePage"));
    EXPECT_EQ(-1, m_session.Sheet().FindLine(sheettest::PAGE_LIST, Listed("HomePage")));
    EXPECT_EQ("You can access HomePage in IE options", m_session.Field(browserpage::RESTRICTION_TEXT));

    // Lifted elsewhere since the run: the line goes all the same.
    ASSERT_TRUE(browserpage::DeleteStored(HKEY_CURRENT_USER, kPolicy, "SecurityTab"));
    ASSERT_TRUE(m_session.Select(Listed("SecurityTab")));
    EXPECT_TRUE(m_session.Press(browserpage::RESTRICTION_FIX, 0).empty());
    EXPECT_EQ(-1, m_session.Sheet().FindLine(sheettest::PAGE_LIST, Listed("SecurityTab")));

    // A policy key the user may not change: nothing said, the restriction and its line stay.
    {
        browserpage::ScopedReadOnlyKey readOnly(HKEY_CURRENT_USER, kPolicy);
        ASSERT_TRUE(readOnly.IsReadOnly());
        ASSERT_TRUE(m_session.Select(Listed("GeneralTab")));
        EXPECT_TRUE(m_session.Press(browserpage::RESTRICTION_FIX, 0).empty());
        EXPECT_EQ(browserpage::StoredValue({REG_DWORD, Dword(1)}), ReadStored(HKEY_CURRENT_USER, kPolicy, "GeneralTab"));
    }
    EXPECT_EQ(std::vector<std::string>({Listed("GeneralTab"), Listed("AdvancedTab")}), m_session.Lines());
    EXPECT_TRUE(m_session.Sheet().Close());
}
}
