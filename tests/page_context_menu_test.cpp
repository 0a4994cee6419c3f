// The toolbar button and context menu page of the real program, driven from outside after a real
// run over buttons and menu entries registered in the prefix for the test: list, the label that
// follows the kind, Delete read back from the registry, and a key that cannot be deleted keeping
// its line.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/ext_testutil.h"
#include "tests/sheet_test_util.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using exttest::ScopedRegKey;
using sheettest::Program;
using sheettest::Sheet;

const int kMenuCategory = 10;
const int kType = 1076, kTextLabel = 1077, kText = 1078, kLink = 1079, kDelete = 1080;
const char kExtensionsKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
const char kMenuExtKey[] = "Software\\Microsoft\\Internet Explorer\\MenuExt";

const char kButton[] = "{C0FFEE01-0000-4000-8000-00000000C001}";
const char kMenuOnlyButton[] = "{C0FFEE02-0000-4000-8000-00000000C002}";   // no button text
const char kStuckButton[] = "{C0FFEE03-0000-4000-8000-00000000C003}";      // has a subkey
const char kMenuEntry[] = "&Search with Sentrova Test";

using testutil::KeyExists;

class ContextMenuPageTest : public testing::Test
{
protected:
    ContextMenuPageTest()
        : m_extensions(HKEY_LOCAL_MACHINE, kExtensionsKey), m_menus(HKEY_CURRENT_USER, kMenuExtKey),
          m_button(HKEY_LOCAL_MACHINE, ButtonKey(kButton)), m_menuOnly(HKEY_LOCAL_MACHINE, ButtonKey(kMenuOnlyButton)),
          m_stuck(HKEY_LOCAL_MACHINE, ButtonKey(kStuckButton) + "\\Settings"),
          m_entry(HKEY_CURRENT_USER, MenuKey(kMenuEntry))
    {
        m_button.SetString("ButtonText", "Research");
        m_button.SetString("Exec", "C:\\Tools\\research.exe");
        m_menuOnly.SetString("Exec", "C:\\Tools\\menu-only.exe");
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, ButtonKey(kStuckButton), "ButtonText", REG_SZ, std::string("Stuck", 6));
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, ButtonKey(kStuckButton), "Exec", REG_SZ,
                              std::string("C:\\stuck.exe", 13));
        m_entry.SetString(NULL, "res://C:\\Tools\\search.dll/menu.htm");
    }

    static std::string ButtonKey(const char* name) { return std::string(kExtensionsKey) + "\\" + name; }
    static std::string MenuKey(const char* name) { return std::string(kMenuExtKey) + "\\" + name; }

    void RunAndOpen()
    {
        sheettest::RunAndOpenOrSkip(m_program, m_sheet, {kMenuCategory});
    }

    void Select(const std::string& line)
    {
        ASSERT_TRUE(m_sheet.SelectText(sheettest::PAGE_LIST, line)) << line;
    }

    testutil::ScopedWorkDir m_work;
    ScopedRegKey m_extensions;
    ScopedRegKey m_menus;
    ScopedRegKey m_button;
    ScopedRegKey m_menuOnly;
    ScopedRegKey m_stuck;
    ScopedRegKey m_entry;
    Program m_program;
    Sheet m_sheet{m_program};
};

TEST_F(ContextMenuPageTest, ListsShowsAndDeletesButtonsAndMenuEntriesButKeepsWhatStays)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::string buttonLine = "Research : C:\\Tools\\research.exe";
    const std::string menuOnlyLine = " : C:\\Tools\\menu-only.exe";
    const std::string stuckLine = "Stuck : C:\\stuck.exe";
    const std::string entryLine = std::string(kMenuEntry) + " : res://C:\\Tools\\search.dll/menu.htm";
    for (const std::string& line : {buttonLine, menuOnlyLine, stuckLine, entryLine})
        EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, line)) << line;
    const std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lstrcmpiA(lines[i - 1].c_str(), lines[i].c_str()), 0) << lines[i - 1] << " before " << lines[i];

    // The label follows the kind of the selected line, there and back.
    const struct
    {
        std::string line;
        const char* type;
        const char* label;
        std::string text;
        std::string link;
    } shown[] = {
        {buttonLine, "Toolbar Button", "Button Text :", "Research", "C:\\Tools\\research.exe"},
        {entryLine, "Context Menu", "Menu Item :", kMenuEntry, "res://C:\\Tools\\search.dll/menu.htm"},
        {menuOnlyLine, "Toolbar Button", "Button Text :", "", "C:\\Tools\\menu-only.exe"},
    };
    for (const auto& s : shown)
    {
        SCOPED_TRACE(s.line);
        Select(s.line);
        EXPECT_EQ(s.type, m_sheet.Field(kType));
        EXPECT_EQ(s.label, m_sheet.Field(kTextLabel));
        EXPECT_EQ(s.text, m_sheet.Field(kText));
        EXPECT_EQ(s.link, m_sheet.Field(kLink));
    }

    const std::string resultFile = testutil::ReadFileBytes("ietoolbarbutton.tmp");
    // A button's key goes with its line, without a word.
    Select(buttonLine);
    EXPECT_TRUE(m_sheet.Press(kDelete, 0).empty());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ButtonKey(kButton)));
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, buttonLine));
    // A menu entry's key, in the user's hive.
    Select(entryLine);
    EXPECT_TRUE(m_sheet.Press(kDelete, 0).empty());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, MenuKey(kMenuEntry)));
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, entryLine));

    // A key with a subkey stays registered: so does its line, and the user is told.
    Select(stuckLine);
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(kDelete, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ(0u, boxes[0].text.find("Can't delete this item, it is still registered\r\n\r\n")) << boxes[0].text;
    EXPECT_NE(std::string::npos, boxes[0].text.find("(error 5)")) << boxes[0].text;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ButtonKey(kStuckButton)));
    EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, stuckLine));
    EXPECT_EQ(resultFile, testutil::ReadFileBytes("ietoolbarbutton.tmp"));
    EXPECT_TRUE(m_sheet.Close());

    // The result file is not rewritten: the next sheet lists the deleted entries again, and
    // deleting one whose key is already gone takes its line away.
    ASSERT_TRUE(m_sheet.Open());
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));
    Select(buttonLine);
    EXPECT_TRUE(m_sheet.Press(kDelete, 0).empty());
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, buttonLine));
    EXPECT_TRUE(m_sheet.Close());
}
}
