// The keyboard logger page of the real program, driven from outside after real runs: two copies
// of a keyboard hook library, hooked by other processes, are loaded into the program by a key
// press before the run; the real reference component names one a keyboard logger and does not
// know the other. "Add to normal list" goes through the component, and the next run (in the same
// program and in a new one) no longer reports that DLL.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/ext_page_util.h"
#include "tests/ext_testutil.h"
#include "tests/sheet_test_util.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using sheettest::Program;
using sheettest::Sheet;

const int kKeyLoggerCategory = 14;
const int kPath = 1092, kSize = 1093, kVersion = 1094, kMalicious = 1095, kAddNormal = 1096, kHiddenDelete = 1097;
const char kNormalModulesKey[] = "Software\\Sentrova\\Reference\\NormalModules";
const char kKeyLoggerText[] = "This dll contains a keyborad logger";
const char kNotSureText[] = "Not sure, this dll is from other programs";
const DWORD kLoadTimeoutMs = 15000;

using extpage::Hooker;

std::string CopyLibrary(const std::string& folder, const char* name)
{
    CreateDirectoryA(folder.c_str(), NULL);
    std::string path = folder + "\\" + name;
    CopyFileA(systest::HelperPath("ext_hook.dll").c_str(), path.c_str(), FALSE);
    return path;
}

std::string PathOf(const std::string& line)
{
    std::vector<std::string> fields = systest::SplitFields(line);
    return fields.size() > 1 ? fields[1] : "";
}

// The result lines of the last run, by the DLL path they name.
std::string LineFor(const std::string& results, const std::string& path)
{
    for (const std::string& line : systest::SplitLines(results))
        if (lstrcmpiA(PathOf(line).c_str(), path.c_str()) == 0)
            return line;
    return "";
}

class KeyLoggerPageTest : public testing::Test
{
protected:
    KeyLoggerPageTest()
        : m_named(CopyLibrary(m_work.Path() + "\\hooks", "sv_named_logger.dll")),
          m_unknown(CopyLibrary(m_work.Path() + "\\hooks", "sv_unknown_hook.dll")),
          m_reference({"module | sv_named_logger.dll | 2 | Test Logger"}),
          m_normalModules(HKEY_CURRENT_USER, kNormalModulesKey)
    {
    }

    // Starts the program with the keyboard logger category alone and lets a key press load both
    // hook libraries into it.
    bool StartWithHooksLoaded(Program& program)
    {
        bool componentsMissing = false;
        bool started = program.Start("\"" + systest::HelperPath("Sentrova.exe") + "\"", &componentsMissing);
        if (componentsMissing)
        {
            m_componentsMissing = true;
            return false;
        }
        if (!started)
            return false;
        program.TickOnly({kKeyLoggerCategory});
        DWORD began = GetTickCount();
        while (!(extpage::HasModule(program.Id(), m_named) && extpage::HasModule(program.Id(), m_unknown)))
        {
            if (GetTickCount() - began > kLoadTimeoutMs)
                return false;
            extpage::PressKey(program.Frame(), VK_SHIFT);
            Sleep(200);
        }
        return true;
    }

    void Select(const std::string& line)
    {
        ASSERT_TRUE(m_sheet.SelectText(sheettest::PAGE_LIST, line)) << line;
    }

    testutil::ScopedWorkDir m_work;
    std::string m_named;
    std::string m_unknown;
    testutil::ScopedReference m_reference;
    testutil::ScopedRegValues m_normalModules;
    bool m_componentsMissing = false;
    Program m_program;
    Sheet m_sheet{m_program};
};

TEST_F(KeyLoggerPageTest, AddToNormalListMakesTheNextRunsTreatTheDllAsNormal)
{
    Hooker namedHook(m_named);
    Hooker unknownHook(m_unknown);
    ASSERT_TRUE(namedHook.Hooked() && unknownHook.Hooked());
    bool loaded = StartWithHooksLoaded(m_program);
    if (m_componentsMissing)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(loaded) << "the key press did not load the hook libraries";
    ASSERT_TRUE(m_program.Run());
    const std::string results = testutil::ReadFileBytes("keylogger.tmp");
    ASSERT_NE("", LineFor(results, m_named)) << results;
    ASSERT_NE("", LineFor(results, m_unknown)) << results;
    // A line the component cannot take: no path at all.
    testutil::WriteFileBytes("keylogger.tmp", results + "3==0.0.0.0=-1\r\n");
    ASSERT_TRUE(m_sheet.Open());
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(m_sheet.Page(), kHiddenDelete)));

    const std::string size = std::to_string(testutil::ReadFileBytes(m_named).size());
    const struct
    {
        std::string path;
        const char* malicious;
    } shown[] = {{m_named, kKeyLoggerText}, {m_unknown, kNotSureText}};
    for (const auto& s : shown)
    {
        SCOPED_TRACE(s.path);
        Select(s.path);
        EXPECT_EQ(s.path, m_sheet.Field(kPath));
        EXPECT_EQ(size, m_sheet.Field(kSize));
        EXPECT_EQ("1.2.3.4", m_sheet.Field(kVersion));
        EXPECT_EQ(s.malicious, m_sheet.Field(kMalicious));
    }

    // The component takes the named logger: its line goes without a word, the fields stay.
    Select(m_named);
    EXPECT_TRUE(m_sheet.Press(kAddNormal, 0).empty());
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, m_named));
    EXPECT_EQ(m_named, m_sheet.Field(kPath));
    char stored[MAX_PATH] = {0};
    DWORD storedSize = sizeof(stored);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, kNormalModulesKey, m_named.c_str(), RRF_RT_REG_SZ, NULL,
                                          stored, &storedSize));
    EXPECT_EQ(results + "3==0.0.0.0=-1\r\n", testutil::ReadFileBytes("keylogger.tmp"));
    // Without a selection nothing happens.
    size_t count = m_sheet.Lines(sheettest::PAGE_LIST).size();
    EXPECT_TRUE(m_sheet.Press(kAddNormal, 0).empty());
    EXPECT_EQ(count, m_sheet.Lines(sheettest::PAGE_LIST).size());

    // What the component refuses keeps its line, and the user is told.
    Select("");
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(kAddNormal, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ(0u, boxes[0].text.find("Can't add this dll to the normal list\r\n\r\n")) << boxes[0].text;
    EXPECT_NE(std::string::npos, boxes[0].text.find("(error 0x80070057)")) << boxes[0].text;
    EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, ""));
    EXPECT_TRUE(m_sheet.Close());

    // The next run of this program no longer reports the DLL; the other is still reported.
    ASSERT_TRUE(m_program.Run());
    std::string again = testutil::ReadFileBytes("keylogger.tmp");
    EXPECT_EQ("", LineFor(again, m_named)) << again;
    EXPECT_NE("", LineFor(again, m_unknown)) << again;
    EXPECT_EQ(0, m_program.Close());

    // Nor does a run of a program started anew, whose component reads the normal list back.
    Program next;
    ASSERT_TRUE(StartWithHooksLoaded(next));
    ASSERT_TRUE(next.Run());
    again = testutil::ReadFileBytes("keylogger.tmp");
    EXPECT_EQ("", LineFor(again, m_named)) << again;
    EXPECT_NE("", LineFor(again, m_unknown)) << again;
}
}
