// The ActiveX page of the real program, driven from outside after a real run over a download
// folder made for the test: controls with their files (.ocx, .dll, an .inf naming two classes) and
// class registrations with several subkeys. Delete is read back from the folder and the registry:
// the file and the whole class tree go, a file held open by another process stays, and a class
// tree that cannot be removed completely keeps the line.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ext_page_util.h"
#include "tests/ext_testutil.h"
#include "tests/sheet_test_util.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using exttest::ScopedClass;
using sheettest::Program;
using sheettest::Sheet;

const int kActiveXCategory = 11;
const int kClassId = 1081, kFile = 1082, kMalicious = 1084, kDelete = 1085;
const char kInternetSettingsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kFileNotDeleted[] = "Delete Failed! Please close all IE windows and try again.";

const char kControl[] = "{E7D0A001-0000-4000-8000-00000000A001}";   // flagged by the test's rule
const char kInfClass[] = "{E7D0A002-0000-4000-8000-00000000A002}";
const char kInfUnregistered[] = "{E7D0A003-0000-4000-8000-00000000A003}";
const char kHeldControl[] = "{E7D0A004-0000-4000-8000-00000000A004}";
const char kStuckControl[] = "{E7D0A005-0000-4000-8000-00000000A005}";

// The parts a control's installation leaves below its class key.
const char* const kClassTree[] = {"ProgID", "VersionIndependentProgID", "TypeLib", "Version", "Control",
                                  "MiscStatus\\1", "Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}",
                                  "Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "ToolboxBitmap32"};

bool KeyExists(const std::string& path)
{
    return testutil::KeyExists(HKEY_CLASSES_ROOT, path);
}

std::string ClassKey(const char* classId)
{
    return std::string("CLSID\\") + classId;
}

void AddClassTree(const char* classId)
{
    for (const char* part : kClassTree)
    {
        HKEY key = NULL;
        std::string path = ClassKey(classId) + "\\" + part;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == 0)
            RegCloseKey(key);
    }
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(tolower(c)); });
    return text;
}

std::string ClassIdOf(const std::string& line)
{
    std::vector<std::string> fields = systest::SplitFields(line);
    return fields.size() > 1 ? fields[1] : "";
}

class ActiveXPageTest : public testing::Test
{
protected:
    ActiveXPageTest()
        : m_reference({std::string("activex | ") + kControl + " | 1 | Test control"}),
          m_cacheSetting(HKEY_LOCAL_MACHINE, kInternetSettingsKey, {"ActiveXCache"}),
          m_folder(m_work.Path() + "\\Downloaded Program Files"),
          m_control(kControl, "InprocServer32", m_folder + "\\ctl.ocx"),
          m_infClass(kInfClass, "InprocServer32", m_folder + "\\pair.dll"),
          m_held(kHeldControl, "InprocServer32", m_folder + "\\held.dll"),
          m_stuck(kStuckControl, "InprocServer32", m_folder + "\\stuck.ocx"),
          m_link(HKEY_CLASSES_ROOT, ClassKey(kStuckControl) + "\\Locked")
    {
        CreateDirectoryA(m_folder.c_str(), NULL);
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, kInternetSettingsKey, "ActiveXCache", REG_SZ, m_folder + '\0');
        for (const char* name : {"ctl.ocx", "held.dll", "stuck.ocx"})
            testutil::WriteFileBytes(m_folder + "\\" + name, "MZ control");
        testutil::WriteFileBytes(m_folder + "\\pair.inf", std::string("[Add.Code]\r\npair.dll=pair.dll\r\n[pair.dll]\r\n") +
                                                              "clsid=" + kInfClass + "\r\nclsid=" + kInfUnregistered +
                                                              "\r\n");
        AddClassTree(kControl);
        AddClassTree(kStuckControl);
        AddClassTree(kHeldControl);
    }

    void RunAndOpen()
    {
        ASSERT_TRUE(m_link.Made());
        sheettest::RunAndOpenOrSkip(m_program, m_sheet, {kActiveXCategory});
    }

    void Select(const std::string& line)
    {
        ASSERT_TRUE(m_sheet.SelectText(sheettest::PAGE_LIST, line)) << line;
    }

    std::vector<std::string> ListedClassIds()
    {
        return m_sheet.FieldOfEachLine(sheettest::PAGE_LIST, kClassId);
    }

    bool InFolder(const char* name) const { return testutil::FileExists(m_folder + "\\" + name); }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedReference m_reference;
    testutil::ScopedRegValues m_cacheSetting;
    std::string m_folder;
    ScopedClass m_control;
    ScopedClass m_infClass;
    ScopedClass m_held;
    ScopedClass m_stuck;
    extpage::DanglingLink m_link;
    Program m_program;
    Sheet m_sheet{m_program};
};

TEST_F(ActiveXPageTest, DeleteRemovesTheFileAndTheWholeClassTreeOrSaysWhatStays)
{
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::string controlLine = std::string(kControl) + " : ctl.ocx";
    const std::string infLine = std::string(kInfClass) + " : pair.inf";
    const std::string unregisteredLine = std::string(kInfUnregistered) + " : pair.inf";
    const std::string heldLine = std::string(kHeldControl) + " : held.dll";
    const std::string stuckLine = std::string(kStuckControl) + " : stuck.ocx";
    EXPECT_EQ(5u, m_sheet.Lines(sheettest::PAGE_LIST).size());
    for (const std::string& line : {controlLine, infLine, unregisteredLine, heldLine, stuckLine})
        EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, line)) << line;

    const struct
    {
        std::string line;
        const char* classId;
        std::string file;
        const char* malicious;
    } shown[] = {
        {controlLine, kControl, Lower(m_folder + "\\ctl.ocx"), "Yes -- Test control"},
        {infLine, kInfClass, m_folder + "\\pair.dll", "Not Sure"},
        {unregisteredLine, kInfUnregistered, "Doesn't exist", "Not Sure"},
    };
    for (const auto& s : shown)
    {
        SCOPED_TRACE(s.line);
        Select(s.line);
        EXPECT_EQ(s.classId, m_sheet.Field(kClassId));
        EXPECT_EQ(s.file, m_sheet.Field(kFile));
        EXPECT_EQ(s.malicious, m_sheet.Field(kMalicious));
    }
    const std::string before = testutil::ReadFileBytes("activex.tmp");

    // The control's file and its class with every key below it; no message.
    Select(controlLine);
    EXPECT_TRUE(m_sheet.Press(kDelete, 0).empty());
    EXPECT_FALSE(InFolder("ctl.ocx"));
    EXPECT_FALSE(KeyExists(ClassKey(kControl)));
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, controlLine));

    // Two classes of one ".inf" file: the first takes the file, the second then finds it gone.
    Select(infLine);
    EXPECT_TRUE(m_sheet.Press(kDelete, 0).empty());
    EXPECT_FALSE(InFolder("pair.inf"));
    EXPECT_FALSE(KeyExists(ClassKey(kInfClass)));
    Select(unregisteredLine);
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(kDelete, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ(kFileNotDeleted, boxes[0].text);
    EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, unregisteredLine));

    // A file another process holds open stays, and so does its registration.
    const std::string afterTwo = testutil::ReadFileBytes("activex.tmp");
    HANDLE held = CreateFileA((m_folder + "\\held.dll").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    Select(heldLine);
    boxes = m_sheet.Press(kDelete, 1);
    CloseHandle(held);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(kFileNotDeleted, boxes[0].text);
    EXPECT_TRUE(InFolder("held.dll"));
    EXPECT_TRUE(KeyExists(ClassKey(kHeldControl) + "\\Implemented Categories"));
    EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, heldLine));

    // A class tree with a key that cannot be removed: the file is gone, all else of the tree too,
    // but the class stays registered, so its line stays and the user is told.
    Select(stuckLine);
    boxes = m_sheet.Press(kDelete, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ(0u, boxes[0].text.find(std::string("The ActiveX file has been deleted, but its registration ") +
                                     kStuckControl + " could not be removed\r\n\r\n"))
        << boxes[0].text;
    EXPECT_NE(std::string::npos, boxes[0].text.find("(error 5)")) << boxes[0].text;
    EXPECT_FALSE(InFolder("stuck.ocx"));
    EXPECT_TRUE(KeyExists(ClassKey(kStuckControl)));
    EXPECT_FALSE(KeyExists(ClassKey(kStuckControl) + "\\InprocServer32"));
    EXPECT_FALSE(KeyExists(ClassKey(kStuckControl) + "\\Implemented Categories"));
    EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, stuckLine));
    EXPECT_EQ(afterTwo, testutil::ReadFileBytes("activex.tmp"));

    // The file holds the remaining findings in list order, the unregistered one with
    // "Doesn't exist" where the run found no server.
    std::vector<std::string> ids = ListedClassIds();
    EXPECT_EQ(3u, ids.size());
    std::string expected = sheettest::LinesInOrder(before, ids, ClassIdOf);
    const std::string emptyServer = std::string("00=") + kInfUnregistered + "==pair.inf=";
    size_t at = expected.find(emptyServer);
    ASSERT_NE(std::string::npos, at) << expected;
    expected.replace(at, emptyServer.size(), std::string("00=") + kInfUnregistered + "=Doesn't exist=pair.inf=");
    EXPECT_EQ(expected, afterTwo);
    EXPECT_TRUE(m_sheet.Close());
}
}
