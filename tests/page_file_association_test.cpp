// The file association page of the real program, driven from outside after a real run over the
// prefix's file types (some hijacked or added for the test): verdicts, Fix it read back from the
// registry for the types of the repair table, the types outside it, a fix that cannot be made;
// and, under Wine's Windows 98 version, the 9x forms of the notepad command and of the hosts
// file's place (the hosts page and its editor).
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
using exttest::ScopedRegKey;
using sheettest::Program;
using sheettest::Sheet;

// Category numbers passed to the run to choose which pages it produces.
const int kHostsCategory = 12;
const int kFileAssociationCategory = 15;
const int kType = 1098, kCommand = 1099, kAbnormal = 1100, kFix = 1101;
const int kHostsAddress = 1086, kEditHostsFile = 1089, kEditorText = 1091;
const char kModified[] = "Yes, This association has been modified";
const char kNormal[] = "No, it is normal";
const char kHijack[] = "C:\\Spy\\hijack.exe \"%1\" %*";

// Builds the open command path, e.g. "exefile" gives "exefile\\shell\\open\\command".
std::string CommandKey(const char* type)
{
    return std::string(type) + "\\shell\\open\\command";
}

std::string OpenCommand(const char* type)
{
    char command[MAX_PATH] = {0};
    DWORD size = sizeof(command);
    if (RegGetValueA(HKEY_CLASSES_ROOT, CommandKey(type).c_str(), NULL, RRF_RT_REG_SZ, NULL, command, &size) != 0)
        return "<none>";
    return command;
}

std::string WindowsFolder()
{
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    return windows;
}

void Select(Sheet& sheet, const std::string& line)
{
    ASSERT_TRUE(sheet.SelectText(sheettest::PAGE_LIST, line)) << line;
}

class FileAssociationPageTest : public testing::Test
{
protected:
    // Members are built in declaration order, so the working folder, the reference entry and the
    // saved keys exist before the body edits the registry and before the program is constructed.
    FileAssociationPageTest()
        : m_reference({"fileassoc | sentrovatestfile=expected.exe %1 | 1 | Test"}),
          m_exe(HKEY_CLASSES_ROOT, CommandKey("exefile"), {""}), m_txt(HKEY_CLASSES_ROOT, CommandKey("txtfile"), {""}),
          m_reg(HKEY_CLASSES_ROOT, CommandKey("regfile")), m_scr(HKEY_CLASSES_ROOT, CommandKey("scrfile")),
          m_test(HKEY_CLASSES_ROOT, CommandKey("sentrovatestfile"))
    {
        // Written with an explicit trailing NUL, since SetRegValue takes the bytes as given.
        testutil::SetRegValue(HKEY_CLASSES_ROOT, CommandKey("exefile"), NULL, REG_SZ, std::string(kHijack) + '\0');
        // A quoted notepad command. It differs in text from the table's default, yet the run
        // reports it as normal, and Fix still writes the default.
        testutil::SetRegValue(HKEY_CLASSES_ROOT, CommandKey("txtfile"), NULL, REG_SZ,
                              "\"" + WindowsFolder() + "\\system32\\notepad.exe\" \"%1\"" + '\0');
        m_reg.SetString(NULL, "C:\\Tools\\other-editor.exe \"%1\"");
        m_scr.SetString(NULL, "\"%1\" /S");
        // This differs from the reference entry's "expected.exe %1", so the type is reported as
        // modified, but it has no row in the repair table.
        m_test.SetString(NULL, "other.exe %1");
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedReference m_reference;
    testutil::ScopedRegValues m_exe;
    testutil::ScopedRegValues m_txt;
    ScopedRegKey m_reg;
    ScopedRegKey m_scr;
    ScopedRegKey m_test;
    Program m_program;
    Sheet m_sheet{m_program};
};

TEST_F(FileAssociationPageTest, FixWritesTheDefaultCommandOrSaysWhyNot)
{
    // A fatal failure and a skip both end the test here.
    sheettest::RunAndOpenOrSkip(m_program, m_sheet, {kFileAssociationCategory});
    if (HasFatalFailure() || IsSkipped())
        return;
    for (const char* type : {"exefile", "txtfile", "regfile", "scrfile", "htmlfile", "sentrovatestfile"})
        EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, type)) << type;
    const std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    // The list is sorted case-insensitively.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lstrcmpiA(lines[i - 1].c_str(), lines[i].c_str()), 0) << lines[i - 1] << " before " << lines[i];
    // Kept so the check at the end can show that fixing never rewrites the run's result file.
    const std::string before = testutil::ReadFileBytes("fa.tmp");

    const std::string notepad = WindowsFolder() + "\\system32\\notepad.exe %1";
    const struct
    {
        const char* type;
        std::string command;     // as the run read it
        const char* abnormal;
        const char* message;
        std::string fixed;       // the open command afterwards
    } fixes[] = {
        {"exefile", kHijack, kModified, "Fix Success", "\"%1\" %*"},
        {"txtfile", "\"" + WindowsFolder() + "\\system32\\notepad.exe\" \"%1\"", kNormal, "Fix Success", notepad},
        {"regfile", "C:\\Tools\\other-editor.exe \"%1\"", kModified, "Fix Success", "regedit.exe \"%1\""},
        {"htmlfile", OpenCommand("htmlfile"), kNormal, "This file association is normal.", OpenCommand("htmlfile")},
        {"sentrovatestfile", "other.exe %1", kModified, "Don't know how fix this file association", "other.exe %1"},
    };
    for (const auto& fix : fixes)
    {
        SCOPED_TRACE(fix.type);
        Select(m_sheet, fix.type);
        EXPECT_EQ(fix.type, m_sheet.Field(kType));
        EXPECT_EQ(fix.command, m_sheet.Field(kCommand));
        EXPECT_EQ(fix.abnormal, m_sheet.Field(kAbnormal));
        // Each press must bring exactly one message box, which is answered and returned.
        std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(kFix, 1);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Prompt", boxes[0].caption);
        EXPECT_EQ(fix.message, boxes[0].text);
        // htmlfile and sentrovatestfile keep their commands; txtfile, judged normal, is still set
        // to the table's default.
        EXPECT_EQ(fix.fixed, OpenCommand(fix.type));
        EXPECT_EQ(fix.command, m_sheet.Field(kCommand)) << "the page keeps what the run read";
    }

    // A type whose open command key went after the run: nothing is written, and the user is told.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CLASSES_ROOT, CommandKey("scrfile").c_str()));
    Select(m_sheet, "scrfile");
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(kFix, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    // The message opens with this sentence and a blank line, then gives the system's reason ending
    // in "(error 2)", the code for a missing file.
    EXPECT_EQ(0u, boxes[0].text.find("Fix Failed! The open command of scrfile was not changed\r\n\r\n"))
        << boxes[0].text;
    EXPECT_NE(std::string::npos, boxes[0].text.find("(error 2)")) << boxes[0].text;
    // The failed fix did not create the key again.
    EXPECT_EQ("<none>", OpenCommand("scrfile"));

    // Fixing changes neither the list nor fa.tmp.
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));
    EXPECT_EQ(before, testutil::ReadFileBytes("fa.tmp"));
    EXPECT_TRUE(m_sheet.Close());
}

// Windows 98 keeps notepad and the hosts file in the Windows folder itself.
TEST(Windows98Pages, NotepadCommandAndHostsFileLiveInTheWindowsFolder)
{
    testutil::ScopedWorkDir work;
    // Runs the program under Wine's Windows 98 version for the length of this test.
    testutil::ScopedWineVersion win98("Sentrova.exe", "win98");
    testutil::ScopedRegValues txt(HKEY_CLASSES_ROOT, CommandKey("txtfile"), {""});
    testutil::SetRegValue(HKEY_CLASSES_ROOT, CommandKey("txtfile"), NULL, REG_SZ, std::string("C:\\Spy\\t.exe %1") + '\0');
    const std::string hostsPath = WindowsFolder() + "\\hosts";
    testutil::ScopedFileRestore hosts(hostsPath);
    // The system32 hosts file is also restored, and is given a different entry so the test can
    // tell which file the editor used.
    testutil::ScopedFileRestore ntHosts(exttest::SystemHostsPath());
    const std::string hostsText = "127.0.0.1 localhost\r\n0.0.0.0 nine-eight.example.com\r\n";
    testutil::WriteFileBytes(hostsPath, hostsText);
    testutil::WriteFileBytes(exttest::SystemHostsPath(), "10.9.9.9 not-this-one.example.com\r\n");

    Program program;
    Sheet sheet(program);
    sheettest::RunAndOpenOrSkip(program, sheet, {kHostsCategory, kFileAssociationCategory});
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
        return;
    // Leaves the editor dialog open so the test can drive it.
    program.Answerer().LeaveAlone("Edit Hosts File");
    ASSERT_EQ((std::vector<std::string>{"Hosts", "File Association"}), sheet.TabTexts());

    Select(sheet, "         0.0.0.0 : nine-eight.example.com");
    EXPECT_EQ("0.0.0.0", sheet.Field(kHostsAddress));
    // A posted click does not wait for the modal editor, so the test can then look for that
    // dialog.
    extpage::PostClick(GetDlgItem(sheet.Page(), kEditHostsFile));
    HWND editor = extpage::WaitForDialog(program.Id(), "Edit Hosts File");
    ASSERT_TRUE(editor != NULL);
    HWND text = GetDlgItem(editor, kEditorText);
    EXPECT_EQ(hostsText, extpage::WindowText(text));
    extpage::SetEditText(text, hostsText + "127.0.0.1 added.example.com\r\n");
    extpage::PostClick(GetDlgItem(editor, IDOK));
    ASSERT_TRUE(extpage::WaitUntilGone(editor));
    EXPECT_EQ(hostsText + "127.0.0.1 added.example.com\r\n", testutil::ReadFileBytes(hostsPath));
    // Only the Windows-folder hosts file changed.
    EXPECT_EQ("10.9.9.9 not-this-one.example.com\r\n", testutil::ReadFileBytes(exttest::SystemHostsPath()));

    ASSERT_TRUE(sheet.SelectTab(1));
    Select(sheet, "txtfile");
    std::vector<testutil::AnsweredBox> boxes = sheet.Press(kFix, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Fix Success", boxes[0].text);
    // Under Windows 98 the default notepad command names the Windows folder itself, with no
    // system32.
    EXPECT_EQ(WindowsFolder() + "\\notepad.exe %1", OpenCommand("txtfile"));
    EXPECT_TRUE(sheet.Close());
}
}
