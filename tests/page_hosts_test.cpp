// The hosts page and the hosts editor of the real program, driven from outside after a real run
// over the prefix's hosts file (system32\drivers\etc\hosts, put back after each test): the list
// and its explanations, the editor loading, saving, cancelling and refusing, a file that is
// read-only or held open by another process (this one), and a block list of 200,000 names.
#include <gtest/gtest.h>
#include <windows.h>
#include <prsht.h>

#include <stdio.h>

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

const int kHostsCategory = 12;
const int kAddress = 1086, kDomain = 1087, kDescription = 1088, kEditHostsFile = 1089, kEditorText = 1091;
const char kEditorCaption[] = "Edit Hosts File";

// Line ends as editors leave them: CR LF, a bare LF, none at the very end; and a byte above 127.
const std::string kHosts =
    "# Copyright (c) 1993-1999 Microsoft Corp.\r\n"
    "\r\n"
    "127.0.0.1       localhost\r\n"
    "127.0.0.1 ads.example.com\r\n"
    "0.0.0.0 tracker.example.net # block list\r\n"
    "# a comment that ends in a bare line feed\n"
    "10.0.0.5\tintranet.example.org\r\n"
    "   caf\xe9.example";

class HostsPageTest : public testing::Test
{
protected:
    HostsPageTest() : m_restore(exttest::SystemHostsPath()) {}

    static std::string HostsPath() { return exttest::SystemHostsPath(); }

    void RunAndOpen()
    {
        sheettest::RunOrSkip(m_program, {kHostsCategory});
        if (HasFatalFailure() || IsSkipped())
            return;
        m_program.Answerer().LeaveAlone(kEditorCaption);
        ASSERT_TRUE(m_sheet.Open());
        ASSERT_EQ(std::vector<std::string>{"Hosts"}, m_sheet.TabTexts());
    }

    // Presses Edit Hosts File and waits for the editor.
    HWND OpenEditor()
    {
        extpage::PostClick(GetDlgItem(m_sheet.Page(), kEditHostsFile));
        return extpage::WaitForDialog(m_program.Id(), kEditorCaption, 60000);
    }

    std::vector<testutil::AnsweredBox> BoxesSince(size_t before)
    {
        std::vector<testutil::AnsweredBox> all = m_program.Answerer().Boxes();
        return std::vector<testutil::AnsweredBox>(all.begin() + static_cast<long>(before), all.end());
    }

    // Presses Save and waits until the editor is gone or a message about it has come.
    std::vector<testutil::AnsweredBox> Save(HWND editor)
    {
        size_t before = m_program.Answerer().Boxes().size();
        extpage::PostClick(GetDlgItem(editor, IDOK));
        DWORD began = GetTickCount();
        while (IsWindow(editor) && BoxesSince(before).empty() && GetTickCount() - began < 60000)
            Sleep(20);
        Sleep(100);
        return BoxesSince(before);
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedFileRestore m_restore;
    Program m_program;
    Sheet m_sheet{m_program};
};

TEST_F(HostsPageTest, ListsTheRunsEntriesExplainsThemAndTheEditorSavesWhatTheUserWrote)
{
    testutil::WriteFileBytes(HostsPath(), kHosts);
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    std::vector<std::string> sorted = {"       127.0.0.1 : localhost", "       127.0.0.1 : ads.example.com",
                                       "         0.0.0.0 : tracker.example.net",
                                       "        10.0.0.5 : intranet.example.org", "                 : caf\xe9.example"};
    ASSERT_EQ(sorted.size(), lines.size());
    for (const std::string& line : sorted)
        EXPECT_NE(-1, m_sheet.FindLine(sheettest::PAGE_LIST, line)) << line;
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lstrcmpiA(lines[i - 1].c_str(), lines[i].c_str()), 0) << lines[i - 1] << " before " << lines[i];

    const struct
    {
        std::string line;
        const char* address;
        std::string domain;
        std::string description;
    } shown[] = {
        {sorted[0], "127.0.0.1", "localhost", "Normal"},
        {sorted[1], "127.0.0.1", "ads.example.com", "ads.example.com is blocked"},
        {sorted[2], "0.0.0.0", "tracker.example.net", "Browser will be directed to 0.0.0.0 when type tracker.example.net"},
        {sorted[4], "", "caf\xe9.example", "Browser will be directed to  when type caf\xe9.example"},
    };
    for (const auto& s : shown)
    {
        SCOPED_TRACE(s.line);
        m_sheet.SelectLine(sheettest::PAGE_LIST, m_sheet.FindLine(sheettest::PAGE_LIST, s.line));
        EXPECT_EQ(s.address, m_sheet.Field(kAddress));
        EXPECT_EQ(s.domain, m_sheet.Field(kDomain));
        EXPECT_EQ(s.description, m_sheet.Field(kDescription));
    }

    // The whole file, as it is; Cancel leaves it alone.
    HWND editor = OpenEditor();
    ASSERT_TRUE(editor != NULL);
    HWND text = GetDlgItem(editor, kEditorText);
    EXPECT_EQ(kHosts, extpage::WindowText(text));
    extpage::SetEditText(text, "127.0.0.1 cancelled.example.com\r\n");
    PostMessageA(editor, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(extpage::WaitUntilGone(editor));
    EXPECT_EQ(kHosts, testutil::ReadFileBytes(HostsPath()));

    // Enter in the edit presses Save: the user's text, byte for byte.
    const std::string edited = "127.0.0.1 localhost\r\n127.0.0.1 new.example.com\r\n";
    editor = OpenEditor();
    ASSERT_TRUE(editor != NULL);
    text = GetDlgItem(editor, kEditorText);
    extpage::SetEditText(text, edited);
    PostMessageA(text, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageA(text, WM_KEYUP, VK_RETURN, 0xC01C0001);
    ASSERT_TRUE(extpage::WaitUntilGone(editor));
    EXPECT_EQ(edited, testutil::ReadFileBytes(HostsPath()));
    // The page keeps the last run's entries.
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));

    // A block list of 200,000 names (about 6 MB): loaded completely, saved back unchanged.
    std::string blockList = kHosts + "\r\n";
    for (int i = 0; i < 200000; ++i)
        blockList += "0.0.0.0 ads" + std::to_string(i) + ".tracker-example.com\r\n";
    testutil::WriteFileBytes(HostsPath(), blockList);
    editor = OpenEditor();
    ASSERT_TRUE(editor != NULL);
    text = GetDlgItem(editor, kEditorText);
    EXPECT_EQ(blockList.size(), extpage::WindowText(text).size());
    EXPECT_EQ(0u, Save(editor).size());
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_TRUE(blockList == testutil::ReadFileBytes(HostsPath()));
    EXPECT_TRUE(m_sheet.Close());
}

// The editor never loses the user's text to a file it cannot write, and never offers a file it
// could not read for saving. (A read-only file would do on Windows; the tests run as root here,
// whom Wine lets write a read-only file.)
TEST_F(HostsPageTest, FileThatCannotBeWrittenOrReadIsNamedAndNothingIsLost)
{
    testutil::WriteFileBytes(HostsPath(), kHosts);
    RunAndOpen();
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::string path = HostsPath();
    const std::string edited = "127.0.0.1 localhost\r\n0.0.0.0 kept.example.com\r\n";
    HWND editor = OpenEditor();
    ASSERT_TRUE(editor != NULL);
    HWND text = GetDlgItem(editor, kEditorText);
    extpage::SetEditText(text, edited);

    // Held open by another process (this one).
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::vector<testutil::AnsweredBox> boxes = Save(editor);
    CloseHandle(held);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ(0u, boxes[0].text.find("Can't save the hosts file " + path + "\r\n\r\n")) << boxes[0].text;
    EXPECT_NE(std::string::npos, boxes[0].text.find("(error 32)")) << boxes[0].text;
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(edited, extpage::WindowText(text));
    EXPECT_EQ(kHosts, testutil::ReadFileBytes(path));

    EXPECT_TRUE(Save(editor).empty());
    EXPECT_TRUE(extpage::WaitUntilGone(editor));
    EXPECT_EQ(edited, testutil::ReadFileBytes(path));

    // Held open as the editor would open it: no editor, so no save can empty the file.
    held = CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::vector<testutil::AnsweredBox> refused = m_sheet.Press(kEditHostsFile, 1);
    CloseHandle(held);
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ("Prompt", refused[0].caption);
    EXPECT_EQ(0u, refused[0].text.find("Can't read the hosts file " + path + ", so it can't be edited now\r\n\r\n"))
        << refused[0].text;
    EXPECT_NE(std::string::npos, refused[0].text.find("(error 32)")) << refused[0].text;
    EXPECT_TRUE(extpage::WaitForDialog(m_program.Id(), kEditorCaption, 500) == NULL);
    EXPECT_EQ(edited, testutil::ReadFileBytes(path));

    // A missing hosts file opens an empty editor; Save creates it.
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    editor = OpenEditor();
    ASSERT_TRUE(editor != NULL);
    text = GetDlgItem(editor, kEditorText);
    EXPECT_EQ("", extpage::WindowText(text));
    extpage::SetEditText(text, "127.0.0.1 localhost\r\n");
    EXPECT_TRUE(Save(editor).empty());
    EXPECT_EQ("127.0.0.1 localhost\r\n", testutil::ReadFileBytes(path));
    EXPECT_TRUE(m_sheet.Close());
}

// A block list of 200,000 entries in "hosts.tmp": the sheet answers a message sent to it within
// a second all the while its page fills, and the list ends complete and in order.
TEST_F(HostsPageTest, SheetAnswersWhileAPageOf200000LinesFills)
{
    testutil::WriteFileBytes(HostsPath(), kHosts);
    sheettest::RunOrSkip(m_program, {kHostsCategory});
    if (HasFatalFailure() || IsSkipped())
        return;
    const int lines = 200000;
    std::string result;
    char line[96];
    for (int i = 0; i < lines; ++i)
    {
        int number = static_cast<int>((static_cast<long long>(i) * 7919) % lines);   // every number once, shuffled
        snprintf(line, sizeof(line), "1=0.0.0.0=ads%06d.tracker-example.com\r\n", number);
        result += line;
    }
    testutil::WriteFileBytes("hosts.tmp", result);

    m_program.PressDetails();
    HWND sheet = extpage::WaitForDialog(m_program.Id(), "Details", 60000);
    ASSERT_TRUE(sheet != NULL);
    int unanswered = 0;
    int answeredWhileFilling = 0;
    DWORD_PTR count = 0;
    HWND list = NULL;
    DWORD began = GetTickCount();
    while (static_cast<int>(count) < lines && GetTickCount() - began < 120000)
    {
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutA(sheet, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &ignored))
        {
            ++unanswered;
            continue;
        }
        if (!list)
        {
            HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            list = page ? GetDlgItem(page, sheettest::PAGE_LIST) : NULL;
        }
        count = 0;
        if (list)
            SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 1000, &count);
        if (static_cast<int>(count) < lines)
            ++answeredWhileFilling;
        Sleep(10);
    }
    EXPECT_EQ(0, unanswered);
    EXPECT_GT(answeredWhileFilling, 0);
    ASSERT_EQ(lines, static_cast<int>(count));

    // In order: one address, so by name; the first lines shown while it filled are gone.
    for (int i : {0, 1, 255, 256, 257, 1000, lines - 1})
    {
        // The list's text comes over as UTF-16 whichever way it is asked for.
        wchar_t text[96] = {0};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        snprintf(line, sizeof(line), "         0.0.0.0 : ads%06d.tracker-example.com", i);
        EXPECT_EQ(line, sheettest::Narrow(text)) << i;
    }
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    PostMessageA(sheet, WM_NULL, 0, 0);
    began = GetTickCount();
    while (IsWindow(sheet) && GetTickCount() - began < 60000)
        Sleep(20);
    EXPECT_FALSE(IsWindow(sheet));
}
}
