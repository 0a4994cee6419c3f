// The URL search hook page of the real program, driven from outside after real runs: the
// default hook (its name in lower case) and a foreign one with its class registration, then the
// hook list missing. Fix it refuses the default hook, deletes the foreign one (its class stays),
// puts the missing default hook back each time it is pressed, and changes nothing in a hook key
// the user may not change.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/regutil.h"
#include "tests/browser_page_util.h"
#include "tests/testutil.h"

namespace
{
using browserpage::Describe;
using browserpage::Missing;
using browserpage::ReadStored;
using browserpage::StoredValue;
using browserpage::Sz;

const char kHooks[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
const char kDefaultHook[] = "{CFBFAE00-17A6-11D0-99CB-00C04FD64497}";
const char kDefaultHookLower[] = "{cfbfae00-17a6-11d0-99cb-00c04fd64497}";
const char kForeignHook[] = "{5E7E0A01-0000-4000-8000-0000000000A1}";
const char kOtherHook[] = "{5E7E0A01-0000-4000-8000-0000000000A2}";
const char kMissingLine[] = "Default Url Search Hook Missing";

std::string ClassKey(const char* classId)
{
    return std::string("CLSID\\") + classId;
}

class UrlSearchHookPageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kHooks, kDefaultHookLower, REG_SZ, Sz("").data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kHooks, kForeignHook, REG_SZ, Sz("").data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kHooks, kOtherHook, REG_SZ, Sz("").data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CLASSES_ROOT, ClassKey(kForeignHook) + "\\InprocServer32",
                                                       NULL, REG_SZ, Sz("C:\\Hooks\\foreign.dll").data));
    }

    std::vector<std::string> Fix(const std::string& line, size_t boxes)
    {
        if (!m_session.Select(line))
            return {"not listed: " + line};
        return m_session.Press(browserpage::HOOK_FIX, boxes);
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedRegValues m_hooks{HKEY_CURRENT_USER, kHooks};
    testutil::ScopedRegKeyDeleter m_foreignClass{HKEY_CLASSES_ROOT, ClassKey(kForeignHook)};
    browserpage::PageSession m_session;
};

TEST_F(UrlSearchHookPageTest, KeepsTheDefaultHookDeletesForeignOnesAndRestoresAMissingDefault)
{
    bool skipped = false;
    bool opened = m_session.RunAndOpen(browserpage::HOOK_CATEGORY, &skipped);
    if (skipped)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::vector<std::string>{"UrlSearchHook (2)"}, m_session.Sheet().TabTexts());
    EXPECT_EQ(std::vector<std::string>({kForeignHook, kOtherHook, kDefaultHookLower}), m_session.Lines());

    ASSERT_TRUE(m_session.Select(kDefaultHookLower));
    EXPECT_EQ(kDefaultHookLower, m_session.Field(browserpage::HOOK_CLSID));
    EXPECT_EQ("No, it is normal.", m_session.Field(browserpage::HOOK_MALICIOUS));
    ASSERT_TRUE(m_session.Select(kForeignHook));
    EXPECT_EQ(kForeignHook, m_session.Field(browserpage::HOOK_CLSID));
    EXPECT_EQ("C:\\Hooks\\foreign.dll", m_session.Field(browserpage::HOOK_DLL_PATH));
    EXPECT_EQ("Yes, it is a potential browser hijacker.", m_session.Field(browserpage::HOOK_MALICIOUS));

    // The default hook, in whatever letters, is never deleted.
    EXPECT_EQ(std::vector<std::string>{"Prompt|This is default Url Search Hook, Don't delete it"},
              Fix(kDefaultHookLower, 1));
    EXPECT_EQ(Sz(""), ReadStored(HKEY_CURRENT_USER, kHooks, kDefaultHookLower));

    EXPECT_EQ(std::vector<std::string>{"Prompt|Delete Success."}, Fix(kForeignHook, 1));
    EXPECT_EQ(Missing(), ReadStored(HKEY_CURRENT_USER, kHooks, kForeignHook));
    EXPECT_EQ(Sz("C:\\Hooks\\foreign.dll"), ReadStored(HKEY_CLASSES_ROOT, ClassKey(kForeignHook) + "\\InprocServer32", NULL));
    EXPECT_EQ(std::vector<std::string>({kOtherHook, kDefaultHookLower}), m_session.Lines());
    EXPECT_EQ(kForeignHook, m_session.Field(browserpage::HOOK_CLSID));

    // A hook key the user may not change: nothing said, the hook and its line stay.
    {
        browserpage::ScopedReadOnlyKey readOnly(HKEY_CURRENT_USER, kHooks);
        ASSERT_TRUE(readOnly.IsReadOnly());
        EXPECT_TRUE(Fix(kOtherHook, 0).empty());
        EXPECT_EQ(Sz(""), ReadStored(HKEY_CURRENT_USER, kHooks, kOtherHook));
        // The default hook is refused on its line's word, before the key is read.
        EXPECT_EQ(std::vector<std::string>{"Prompt|This is default Url Search Hook, Don't delete it"},
                  Fix(kDefaultHookLower, 1));
    }
    EXPECT_EQ(std::vector<std::string>({kOtherHook, kDefaultHookLower}), m_session.Lines());

    // No hook list at all: the next run reports the default hook missing, and Fix it puts it
    // back - one blank without a terminating zero - each time it is pressed.
    ASSERT_EQ(ERROR_SUCCESS, DeleteRegTree(HKEY_CURRENT_USER, kHooks));
    ASSERT_TRUE(m_session.RunAgainAndOpen());
    EXPECT_EQ(std::vector<std::string>{"UrlSearchHook (1)"}, m_session.Sheet().TabTexts());
    EXPECT_EQ(std::vector<std::string>{kMissingLine}, m_session.Lines());
    ASSERT_TRUE(m_session.Select(kMissingLine));
    EXPECT_EQ("Missing", m_session.Field(browserpage::HOOK_CLSID));
    EXPECT_EQ("Missing", m_session.Field(browserpage::HOOK_DLL_PATH));
    EXPECT_EQ("Yes, recommend to fix it.", m_session.Field(browserpage::HOOK_MALICIOUS));
    const std::vector<std::string> restored = {"Fix UrlSearchHook Missing|Fix Success"};
    for (int press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE(press);
        EXPECT_EQ(restored, m_session.Press(browserpage::HOOK_FIX, 1));
        // Wine stores a terminating zero after the blank of its own accord.
        StoredValue stored = ReadStored(HKEY_CURRENT_USER, kHooks, kDefaultHook);
        EXPECT_TRUE(stored == StoredValue({REG_SZ, " "}) || stored == Sz(" ")) << Describe(stored);
        EXPECT_EQ(std::vector<std::string>{kMissingLine}, m_session.Lines());
        ASSERT_TRUE(browserpage::DeleteStored(HKEY_CURRENT_USER, kHooks, kDefaultHook));
    }
    EXPECT_TRUE(m_session.Sheet().Close());
}
}
