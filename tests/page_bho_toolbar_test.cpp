// The BHO and toolbar page of the real program, driven from outside after a real run over helper
// objects and toolbars registered in the prefix for the test: list, fields, Delete of a helper
// object's key and of a toolbar's value read back from the registry, the rewritten result file,
// and a registration that cannot be deleted.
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
using exttest::ScopedClass;
using exttest::ScopedRegKey;
using sheettest::Program;
using sheettest::Sheet;

const int kBhoCategory = 9;
const int kType = 1071, kClassId = 1072, kDllPath = 1073, kMalicious = 1074, kDelete = 1075;
const char kHelperObjectsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const char kToolbarKey[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";

const char kSpyHelper[] = "{B0B00001-0000-4000-8000-00000000B001}";   // flagged by the test's rule
const char kPlainHelper[] = "{B0B00002-0000-4000-8000-00000000B002}";
const char kStuckHelper[] = "{B0B00003-0000-4000-8000-00000000B003}"; // has a subkey: cannot go
const char kToolbar[] = "{B0B00011-0000-4000-8000-00000000B011}";
const char kOtherToolbar[] = "{B0B00012-0000-4000-8000-00000000B012}";
const char kLayoutValue[] = "Locked";   // a setting beside the toolbars, not a toolbar

using testutil::KeyExists;
using testutil::ValueExists;

std::string ListText(const std::string& classId, const std::string& dll)
{
    return std::string(38 - classId.size(), ' ') + classId + " -- " + dll;
}

std::string ClassIdOf(const std::string& line)
{
    std::vector<std::string> fields = systest::SplitFields(line);
    return fields.size() > 1 ? fields[1] : "";
}

class BhoPageTest : public testing::Test
{
protected:
    BhoPageTest()
        : m_reference({std::string("helper | ") + kSpyHelper + " | 1 | Test Spy"}),
          m_helpers(HKEY_LOCAL_MACHINE, kHelperObjectsKey), m_toolbars(HKEY_LOCAL_MACHINE, kToolbarKey),
          m_spy(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kSpyHelper),
          m_plain(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kPlainHelper),
          m_stuck(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kStuckHelper + "\\Settings"),
          m_spyClass(kSpyHelper, "InprocServer32", "C:\\Spy\\spybho.dll"),
          m_toolbarClass(kToolbar, "InprocServer32", "C:\\Bars\\bar.dll")
    {
        m_toolbars.SetBinary(kToolbar, "");
        m_toolbars.SetBinary(kOtherToolbar, std::string("\x01\x02", 2));
        m_toolbars.SetBinary(kLayoutValue, std::string("\x01", 1));
    }

    void RunAndOpen()
    {
        sheettest::RunAndOpenOrSkip(m_program, m_sheet, {kBhoCategory});
    }

    void Select(const std::string& line)
    {
        ASSERT_TRUE(m_sheet.SelectText(sheettest::PAGE_LIST, line)) << line;
    }

    // Every list line's class id, as the page shows it when the line is selected.
    std::vector<std::string> ListedClassIds()
    {
        return m_sheet.FieldOfEachLine(sheettest::PAGE_LIST, kClassId);
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedReference m_reference;
    ScopedRegKey m_helpers;
    ScopedRegKey m_toolbars;
    ScopedRegKey m_spy;
    ScopedRegKey m_plain;
    ScopedRegKey m_stuck;
    ScopedClass m_spyClass;
    ScopedClass m_toolbarClass;
    Program m_program;
    Sheet m_sheet{m_program};
};

TEST_F(BhoPageTest, ListsShowsAndDeletesRegistrationsAndRewritesTheResultFile)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::string spyLine = ListText(kSpyHelper, "C:\\Spy\\spybho.dll");
    const std::string toolbarLine = ListText(kToolbar, "C:\\Bars\\bar.dll");
    const std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    for (const std::string& line :
         {spyLine, ListText(kPlainHelper, ""), ListText(kStuckHelper, ""), toolbarLine, ListText(kOtherToolbar, "")})
        EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, line)) << line;
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lstrcmpiA(lines[i - 1].c_str(), lines[i].c_str()), 0) << lines[i - 1] << " before " << lines[i];
    EXPECT_EQ(m_sheet.TabTexts(), std::vector<std::string>{"BHO && Toolbar (1)"});

    const struct
    {
        std::string line;
        const char* type;
        const char* classId;
        const char* dll;
        const char* malicious;
    } shown[] = {
        {spyLine, "BHO", kSpyHelper, "C:\\Spy\\spybho.dll", "Yes"},
        {toolbarLine, "Toolbar", kToolbar, "C:\\Bars\\bar.dll", "No"},
    };
    for (const auto& s : shown)
    {
        SCOPED_TRACE(s.line);
        Select(s.line);
        EXPECT_EQ(s.type, m_sheet.Field(kType));
        EXPECT_EQ(s.classId, m_sheet.Field(kClassId));
        EXPECT_EQ(s.dll, m_sheet.Field(kDllPath));
        EXPECT_EQ(s.malicious, m_sheet.Field(kMalicious));
    }

    // A toolbar: only its value goes; the other toolbar and the layout setting stay.
    const std::string before = testutil::ReadFileBytes("iebhotoolbar.tmp");
    Select(toolbarLine);
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(kDelete, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Success", boxes[0].caption);
    EXPECT_EQ("Delete Successfully!", boxes[0].text);
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kToolbarKey, kToolbar));
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, kToolbarKey, kOtherToolbar));
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, kToolbarKey, kLayoutValue));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kToolbar + "\\InprocServer32"));
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, toolbarLine));
    EXPECT_EQ(kToolbar, m_sheet.Field(kClassId)) << "the fields keep the deleted entry";

    // A helper object: its key goes, its class stays.
    Select(spyLine);
    boxes = m_sheet.Press(kDelete, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Delete Successfully!", boxes[0].text);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kSpyHelper));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kPlainHelper));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kSpyHelper + "\\InprocServer32"));

    // A helper object key with a subkey cannot be deleted: nothing changes, nothing is said.
    const std::string afterTwo = testutil::ReadFileBytes("iebhotoolbar.tmp");
    Select(ListText(kStuckHelper, ""));
    EXPECT_TRUE(m_sheet.Press(kDelete, 0).empty());
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kStuckHelper));
    EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, ListText(kStuckHelper, "")));
    EXPECT_EQ(afterTwo, testutil::ReadFileBytes("iebhotoolbar.tmp"));

    // The file holds the remaining lines in list order, as the scanner wrote them.
    std::vector<std::string> ids = ListedClassIds();
    EXPECT_EQ(systest::SplitLines(before).size() - 2, ids.size());
    EXPECT_EQ(sheettest::LinesInOrder(before, ids, ClassIdOf), afterTwo);
    EXPECT_TRUE(m_sheet.Close());

    // The next sheet lists exactly what is left.
    ASSERT_TRUE(m_sheet.Open());
    std::vector<std::string> reopened = m_sheet.Lines(sheettest::PAGE_LIST);
    EXPECT_EQ(lines.size() - 2, reopened.size());
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, spyLine));
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, toolbarLine));
    EXPECT_TRUE(m_sheet.Close());
}
}
