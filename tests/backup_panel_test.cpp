// The Backup Centre panel and its links in the main window of the test's process, used as a user
// uses them: the list of files found at start-up, Backup through the file name dialog, Restore of
// the chosen file, and the messages that end each action.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/nav_panel.h"
#include "repair/journal.h"
#include "repair/repair.h"
#include "tests/backup_test_util.h"
#include "tests/gui_test_util.h"
#include "tests/testutil.h"

using backuptest::DialogDriver;
using backuptest::ReadValue;
using backuptest::SeenDialog;
using backuptest::kRunPath;
using guitest::Click;
using guitest::MainWindowTest;

namespace
{
// Builds the name the Backup dialog is expected to propose from a local time: parts joined by
// dashes with no zero padding, so month 3 gives "-3-" and minute 7 gives "-7-", followed by
// ".svb".
std::string LocalTimeName(const SYSTEMTIME& time)
{
    return std::to_string(time.wYear) + "-" + std::to_string(time.wMonth) + "-" + std::to_string(time.wDay) + "-" +
           std::to_string(time.wHour) + "-" + std::to_string(time.wMinute) + "-" + std::to_string(time.wSecond) +
           ".svb";
}

// String data with its terminating zero, the form ReadValue(...).data is compared against.
std::string Sz(const std::string& text)
{
    return text + '\0';
}

class BackupPanelTest : public MainWindowTest
{
protected:
    // PrepareFolder runs before the window is made, so its files are there when the panel fills
    // its list at start-up.
    void SetUp() override
    {
        PrepareFolder();
        MainWindowTest::SetUp();
    }
    // Files the folder holds before the window is made.
    virtual void PrepareFolder() {}

    CBackupPanel& Panel() { return Nav().BackupPanel(); }
    // The panel's list box of backup files, read and selected through list box messages.
    HWND List() { return Panel().BackupList(); }

    // Collects every line of the list, in list order.
    std::vector<std::string> ListLines()
    {
        std::vector<std::string> lines;
        LRESULT count = SendMessageA(List(), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
        {
            char text[MAX_PATH + 1] = {0};
            SendMessageA(List(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            lines.push_back(text);
        }
        return lines;
    }

    // As the user gets there: "More ... ", then the "Backup Centre" header.
    void OpenBackupCentre()
    {
        // Clicks at a point inside each control; "More ... " alone shows the cleaner panel, and
        // the header then brings the Backup Centre panel forward.
        Click(Nav().MoreButton().m_hWnd, 5, 5);
        Click(Nav().BackupHeader().m_hWnd, 20, 10);
        // As an ASSERT in a void helper, it returns from the helper only, and the calling test
        // goes on.
        ASSERT_TRUE(IsWindowVisible(Panel().m_hWnd));
    }

    void Select(const std::string& name)
    {
        // With -1, the whole list is searched from its start; LB_FINDSTRINGEXACT ignores case.
        LRESULT index = SendMessageA(List(), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(name.c_str()));
        // Prints the file name with any failure.
        ASSERT_NE(LB_ERR, index) << name;
        // LB_SETCURSEL selects without sending the list's selection-change notification.
        SendMessageA(List(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }

    // Compares the caption and text of one message box the driver recorded.
    static void ExpectMessage(const SeenDialog& seen, const char* caption, const std::string& text)
    {
        EXPECT_EQ(caption, seen.caption);
        EXPECT_EQ(text, seen.text);
    }

    backuptest::ScopedSettings m_settings;
};

// A folder with files of any name put there before start-up, and a folder inside it.
class BackupPanelWithFilesTest : public BackupPanelTest
{
protected:
    // Five files at the top level and one inside a subfolder; the list is expected to hold only
    // the five, since folders and their contents are left out.
    void PrepareFolder() override
    {
        CreateDirectoryA("backup", NULL);
        CreateDirectoryA("backup\\older", NULL);
        testutil::WriteFileBytes("backup\\older\\inside.svb", "[BHO]\r\n[BHO]\r\n");
        // Its Run value is the one the restore cases expect to be written as SvTestPlaced.
        testutil::WriteFileBytes("backup\\2024-3-5-14-7-9.svb",
                                 "[AutoRun-Registry]\r\n0SvTestPlaced=placed.exe\r\n[AutoRun-Registry]\r\n");
        testutil::WriteFileBytes("backup\\notes.txt", "Some notes.\r\n[Toolbar is no header]\r\n");
        // Holds one Service line and one AutoRun-Registry line; restoring it is expected to report
        // one of two settings unwritten, while the Run value SvTestPartly is written.
        testutil::WriteFileBytes("backup\\partly.svb", "[Service]\r\nSvTest\\Escape=2\r\n[Service]\r\n"
                                                       "[AutoRun-Registry]\r\n0SvTestPartly=ok.exe\r\n"
                                                       "[AutoRun-Registry]\r\n");
        // Listed at start-up, then deleted by the restore test before it is chosen, so opening it
        // fails.
        testutil::WriteFileBytes("backup\\vanishing.svb", "[BHO]\r\n[BHO]\r\n");
        // A journal whose first line was damaged: still a journal by its other lines.
        testutil::WriteFileBytes("backup\\damaged-head.txt",
                                 "Sentrova-Jornal: 2\r\nSeal 00\r\nChange DeleteValue\r\n"
                                 "Value \"HKCU\\Software\\SvTest\" \"A\" 1 6100\r\n");
    }
};
}

TEST_F(BackupPanelWithFilesTest, ListsTheFilesFoundAtStartUpInTheFolderOrder)
{
    // The order the file system gives, folders left out.
    std::vector<std::string> expected;
    // The expected list is built with FindFirstFileA and FindNextFileA, so the test holds for
    // whatever order the file system returns.
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("backup\\*", &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            expected.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    // Five top-level files; inside.svb in the subfolder does not count.
    ASSERT_EQ(5u, expected.size());
    EXPECT_EQ(expected, ListLines());

    // Files that come later show at the next start only.
    testutil::WriteFileBytes("backup\\later.svb", "");
    OpenBackupCentre();
    EXPECT_EQ(expected, ListLines());
}

TEST_F(BackupPanelWithFilesTest, RestoreOfAChosenFileSaysHowItWent)
{
    OpenBackupCentre();
    struct Case
    {
        const char* file;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"2024-3-5-14-7-9.svb", "Success", "Restore successfully!"},
        {"notes.txt", "Prompt",
         "Nothing to restore: notes.txt holds no Service, AutoRun-Registry, BHO or Toolbar section"},
        {"damaged-head.txt", "Restore failed",
         "Nothing was restored: line 1 of damaged-head.txt is damaged or names a place Sentrova does not repair"},
        {"partly.svb", "Prompt", "Restore finished: 1 of 2 settings could not be written"},
        {"vanishing.svb", "Restore failed", "Can't open backup file"},
    };
    // Deleted after the list was built at start-up, so its line remains.
    DeleteFileA("backup\\vanishing.svb");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // A new driver for each case, so WaitForDialogs(1) waits for this case's own message.
        DialogDriver driver(Panel().m_hWnd);
        Select(c.file);
        Click(Panel().RestoreButton().m_hWnd, 20, 10);
        ASSERT_TRUE(driver.WaitForDialogs(1));
        std::vector<SeenDialog> seen = driver.Seen();
        ASSERT_EQ(1u, seen.size());
        ExpectMessage(seen[0], c.caption, c.text);
    }
    // Checked after all cases: the full restore and the partial one each wrote their Run value.
    EXPECT_EQ(Sz("placed.exe"), ReadValue(HKEY_CURRENT_USER, kRunPath, "SvTestPlaced").data);
    EXPECT_EQ(Sz("ok.exe"), ReadValue(HKEY_CURRENT_USER, kRunPath, "SvTestPartly").data);
}

TEST_F(BackupPanelTest, WithoutAFolderTheFirstBackupMakesIt)
{
    // No backup folder exists before the window starts, so the list starts empty.
    ASSERT_FALSE(testutil::FileExists("backup"));
    EXPECT_TRUE(ListLines().empty());
    OpenBackupCentre();

    DialogDriver driver(Panel().m_hWnd);
    // Restore with nothing selected only asks for a choice.
    Click(Panel().RestoreButton().m_hWnd, 20, 10);
    ASSERT_TRUE(driver.WaitForDialogs(1));
    ExpectMessage(driver.Seen()[0], "Prompt", "Please choose a backup file to restore");

    // The local time is taken both before and after the click, and the proposed name must match
    // one of them, since the second may change while the click runs.
    SYSTEMTIME before;
    GetLocalTime(&before);
    Click(Panel().BackupButton().m_hWnd, 20, 10);
    SYSTEMTIME after;
    GetLocalTime(&after);
    // The driver counts from its creation: the Restore prompt, the file name dialog and the
    // success message make three.
    ASSERT_TRUE(driver.WaitForDialogs(3));
    std::vector<SeenDialog> seen = driver.Seen();
    ASSERT_EQ(3u, seen.size());
    const SeenDialog& dialog = seen[1];
    EXPECT_EQ("Choose Backup File", dialog.caption);
    EXPECT_EQ("Current Settings will be backuped to :", dialog.text);
    EXPECT_TRUE(dialog.proposedName == LocalTimeName(before) || dialog.proposedName == LocalTimeName(after))
        << dialog.proposedName;
    // The name length limit the file dialog is expected to have.
    EXPECT_EQ(255, dialog.nameLimit);
    ExpectMessage(seen[2], "Success", "Backup Successfully!");

    std::vector<std::string> expected = {dialog.proposedName};
    EXPECT_EQ(expected, ListLines());
    std::string made = testutil::ReadFileBytes("backup\\" + dialog.proposedName);
    // The file must hold what a backup made now would hold, starting with the Service section
    // header.
    EXPECT_EQ(backuptest::BackupBytesNow(), made);
    EXPECT_EQ(0u, made.find("[Service]\r\n"));
}

TEST_F(BackupPanelTest, AnExistingFileIsNeverOverwrittenAndACancelMakesNothing)
{
    OpenBackupCentre();
    DialogDriver driver(Panel().m_hWnd);
    // The next file dialog is closed without a name, so the first Backup click makes neither the
    // folder nor a list line.
    driver.CloseNextFileDialog();
    Click(Panel().BackupButton().m_hWnd, 20, 10);
    ASSERT_TRUE(driver.WaitForDialogs(1));
    EXPECT_FALSE(testutil::FileExists("backup"));
    EXPECT_TRUE(ListLines().empty());

    driver.TypeName("mine.svb");
    Click(Panel().BackupButton().m_hWnd, 20, 10);
    ASSERT_TRUE(driver.WaitForDialogs(3));
    std::string first = testutil::ReadFileBytes("backup\\mine.svb");
    ASSERT_FALSE(first.empty());

    // The same name again, with the settings changed meanwhile: the first file stays as it was.
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kRunPath, "SvTestBetween", REG_SZ, Sz("x.exe")));
    driver.TypeName("mine.svb");
    Click(Panel().BackupButton().m_hWnd, 20, 10);
    ASSERT_TRUE(driver.WaitForDialogs(5));
    std::vector<SeenDialog> seen = driver.Seen();
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ("Choose Backup File", seen[0].caption);   // closed: no message followed
    EXPECT_EQ("Choose Backup File", seen[1].caption);
    ExpectMessage(seen[2], "Success", "Backup Successfully!");
    EXPECT_EQ("Choose Backup File", seen[3].caption);
    // The second Backup to the same name reports failure and leaves the first file's bytes as they
    // were.
    ExpectMessage(seen[4], "Bacup failed", "Can't create backup file");
    EXPECT_EQ(first, testutil::ReadFileBytes("backup\\mine.svb"));
    EXPECT_EQ(std::vector<std::string>{"mine.svb"}, ListLines());
}

TEST_F(BackupPanelTest, ABackupMissingAnEntrySaysSo)
{
    // A value name holding '=', which the backup is expected to be unable to save.
    ASSERT_EQ(ERROR_SUCCESS,
              testutil::SetRegValue(HKEY_CURRENT_USER, kRunPath, "SvTest=Unreadable", REG_SZ, Sz("x.exe")));
    OpenBackupCentre();
    DialogDriver driver(Panel().m_hWnd);
    driver.TypeName("partial.svb");
    Click(Panel().BackupButton().m_hWnd, 20, 10);
    ASSERT_TRUE(driver.WaitForDialogs(2));
    const SeenDialog message = driver.Seen()[1];
    EXPECT_EQ("Prompt", message.caption);
    std::string made = testutil::ReadFileBytes("backup\\partial.svb");
    // Counts the file's line feeds to get its number of lines.
    size_t lines = 0;
    for (char c : made)
        lines += c == '\n';
    // Every line but the eight header lines is a saved setting; one more could not be saved.
    EXPECT_EQ("Backup finished: 1 of " + std::to_string(lines - 8 + 1) + " settings could not be saved", message.text);
    EXPECT_EQ(std::vector<std::string>{"partial.svb"}, ListLines());
}

TEST_F(BackupPanelTest, LinksBringThePanelToTheFrontThenActThenLetGoOfTheHover)
{
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kRunPath, "SvTestLinked", REG_SZ, Sz("l.exe")));
    // "More ... " shows the cleaner panel and leaves the Backup Centre panel hidden, so the link
    // must bring that panel forward itself.
    Click(Nav().MoreButton().m_hWnd, 5, 5);
    ASSERT_TRUE(IsWindowVisible(Nav().CleanerPanel().m_hWnd));
    ASSERT_FALSE(IsWindowVisible(Panel().m_hWnd));
    // The Backup and Restore links, which act without the panel having been opened first.
    CSkinLinkButton& backupLink = Nav().BackupLinks().BackupButton();
    CSkinLinkButton& restoreLink = Nav().BackupLinks().RestoreButton();

    DialogDriver driver(Panel().m_hWnd);
    driver.TypeName("linked.svb");
    // A mouse move over the link sets its hover state, which the action must clear.
    backupLink.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
    ASSERT_TRUE(backupLink.IsHovered());
    Click(backupLink.m_hWnd, 20, 10);
    ASSERT_TRUE(driver.WaitForDialogs(2));
    std::vector<SeenDialog> seen = driver.Seen();
    EXPECT_EQ("Choose Backup File", seen[0].caption);
    // Recorded when the file dialog appeared, so the panel was already in front by then.
    EXPECT_TRUE(seen[0].backupPanelShown);
    ExpectMessage(seen[1], "Success", "Backup Successfully!");
    EXPECT_FALSE(backupLink.IsHovered());
    // The link must also have released mouse capture.
    EXPECT_NE(backupLink.m_hWnd, GetCapture());
    EXPECT_TRUE(IsWindowVisible(Panel().m_hWnd));
    EXPECT_FALSE(IsWindowVisible(Nav().CleanerPanel().m_hWnd));
    EXPECT_TRUE(Nav().BackupHeader().IsHighlighted());
    EXPECT_EQ(std::vector<std::string>{"linked.svb"}, ListLines());

    // Back on another panel; the value goes; Restore by the link brings it back.
    Click(Nav().CleanerHeader().m_hWnd, 20, 10);
    ASSERT_FALSE(IsWindowVisible(Panel().m_hWnd));
    backuptest::DeleteValue(HKEY_CURRENT_USER, kRunPath, "SvTestLinked");
    // Selected while the panel is hidden; the Restore link is expected to act on that selection.
    Select("linked.svb");
    restoreLink.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
    Click(restoreLink.m_hWnd, 20, 10);
    // Counts every dialog since the driver was made: the file dialog, the backup message, and now
    // the restore message.
    ASSERT_TRUE(driver.WaitForDialogs(3));
    seen = driver.Seen();
    EXPECT_TRUE(seen[2].backupPanelShown);
    ExpectMessage(seen[2], "Success", "Restore successfully!");
    EXPECT_FALSE(restoreLink.IsHovered());
    EXPECT_TRUE(IsWindowVisible(Panel().m_hWnd));
    EXPECT_EQ(Sz("l.exe"), ReadValue(HKEY_CURRENT_USER, kRunPath, "SvTestLinked").data);
}

// A repair made while the window is open: its journal is listed at once, with the time its run
// began as the journal's name tells it, and its count follows each further change.
TEST_F(BackupPanelTest, AJournalIsListedWithItsFirstChangeAndItsCountFollows)
{
    const char kScratch[] = "Software\\SentrovaPanelJournalTest";
    testutil::ScopedRegKeyDeleter scratch(HKEY_CURRENT_USER, kScratch);
    // Two values, one for each repair below.
    for (const char* name : {"One", "Two"})
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kScratch, name, REG_SZ, std::string("v\0", 2)));
    OpenBackupCentre();
    // Ends any journal already open, so the next repair starts a new one whose name this test
    // reads.
    CloseCurrentJournal();
    // The list as it stands before this test's repairs.
    const std::vector<std::string> before = ListLines();

    ASSERT_TRUE(RepairDeleteRegValue(HKEY_CURRENT_USER, kScratch, "One").Done());
    std::string journal = CurrentJournalPath();
    // The journal is expected in the backup folder, under a name starting "Repairs-".
    ASSERT_EQ(0u, journal.find("backup\\Repairs-"));
    // Drops the 7 characters of "backup\\", leaving the file name the list shows.
    std::string name = journal.substr(7);
    // "Repairs-YYYY-MM-DD-HH-MM-SS-PID.txt" -> "YYYY-MM-DD HH:MM:SS"
    std::string when = name.substr(8, 10) + " " + name.substr(19, 2) + ":" + name.substr(22, 2) + ":" + name.substr(25, 2);
    std::vector<std::string> expected = before;
    // The journal's line: the file name, two spaces, then its start time and change count in
    // brackets, with "change" singular for one.
    expected.push_back(name + "  (" + when + ", 1 change)");
    EXPECT_EQ(expected, ListLines());

    ASSERT_TRUE(RepairDeleteRegValue(HKEY_CURRENT_USER, kScratch, "Two").Done());
    // The same line after the second repair, now with "changes"; the list must update without the
    // panel being reopened.
    expected.back() = name + "  (" + when + ", 2 changes)";
    EXPECT_EQ(expected, ListLines());
    CloseCurrentJournal();
}
