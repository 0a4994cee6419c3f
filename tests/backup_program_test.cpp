// Backup and Restore in the real program, driven from outside its process by messages as a
// user's clicks would: the link under "Backup Centre", the dialog, the panel's list and button.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/backup_test_util.h"
#include "tests/testutil.h"

using backuptest::DialogDriver;
using backuptest::SeenDialog;
using backuptest::kRunPath;
using testutil::Click;

namespace
{
// Upper bound in milliseconds for each wait on the program: first for its main window, later for
// its exit after WM_CLOSE.
const DWORD kTimeoutMs = 60000;

// The child of `parent` that holds a control with id `inner` (several panels share one id).
struct Holder
{
    // Control id looked for among the direct children of each window that is enumerated.
    int inner;
    // First window whose own child has that id; it stays NULL when no descendant of the parent
    // qualifies.
    HWND found;
};

// Returning FALSE stops EnumChildWindows at the first match, so found is the first qualifying
// window in enumeration order and later ones are never seen.
BOOL CALLBACK MatchHolder(HWND window, LPARAM lParam)
{
    Holder* holder = reinterpret_cast<Holder*>(lParam);
    if (!GetDlgItem(window, holder->inner))
        return TRUE;
    holder->found = window;
    return FALSE;
}

// EnumChildWindows visits every descendant of parent, not only its direct children, so the holder
// returned may sit at any depth under it.
HWND ChildHolding(HWND parent, int inner)
{
    Holder holder = {inner, NULL};
    EnumChildWindows(parent, MatchHolder, reinterpret_cast<LPARAM>(&holder));
    return holder.found;
}

std::wstring ListLine(HWND list, int index)
{
    // The list lives in another process: its text comes back as UTF-16.
    wchar_t text[MAX_PATH + 1] = {0};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}
}

TEST(BackupProgram, BackupByTheLinkThenRestoreByThePanel)
{
    testutil::ScopedWorkDir dir;
    backuptest::ScopedSettings settings;
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kRunPath, "SvTestProgram", REG_SZ,
                                                   std::string("program.exe /quiet") + '\0'));

    DWORD processId = 0;
    HANDLE process = testutil::StartProcess("\"" + testutil::BinDir() + "\\Sentrova.exe\"", NULL, &processId);
    ASSERT_TRUE(process != NULL);
    // Made before the wait for the main window, so dialogs shown during startup are among those
    // Seen reports when no window comes.
    DialogDriver driver(NULL, processId);
    HWND frame = testutil::WaitForMainFrame(processId, process, kTimeoutMs);
    if (!frame)
    {
        std::vector<SeenDialog> seen = driver.Seen();
        TerminateProcess(process, 99);
        CloseHandle(process);
        // Only a first dialog whose text begins with these 27 characters turns the run into a
        // skip; by then the process is already terminated and its handle closed.
        if (!seen.empty() && seen[0].text.compare(0, 27, "Can't Initialize COM Object") == 0)
            GTEST_SKIP() << "the COM components are not part of this build";
        FAIL() << "no main window";
    }
    HWND nav = GetDlgItem(frame, 0xE900);
    HWND links = ChildHolding(nav, 12289);
    HWND panel = ChildHolding(nav, 12545);
    ASSERT_TRUE(links && panel);
    HWND list = GetDlgItem(panel, 12545);

    Click(GetDlgItem(nav, 6), 5, 5);   // "More ... "
    // The panel must be hidden before the link is clicked, so that its visibility afterwards shows
    // the backup brought it up.
    ASSERT_FALSE(IsWindowVisible(panel));
    Click(GetDlgItem(links, 12289), 20, 10);   // "Backup" under the header
    // Two dialogs are expected: the file chooser, whose proposed name is recorded in seen[0], and
    // the success message.
    ASSERT_TRUE(driver.WaitForDialogs(2));
    std::vector<SeenDialog> seen = driver.Seen();
    EXPECT_EQ("Choose Backup File", seen[0].caption);
    EXPECT_EQ("Backup Successfully!", seen[1].text);
    EXPECT_TRUE(IsWindowVisible(panel));
    ASSERT_EQ(1, SendMessageA(list, LB_GETCOUNT, 0, 0));
    std::string name = seen[0].proposedName;
    // The name is widened byte by byte, which matches the list's UTF-16 text only while the
    // proposed name is plain ASCII.
    EXPECT_EQ(std::wstring(name.begin(), name.end()), ListLine(list, 0));
    std::string made = testutil::ReadFileBytes("backup\\" + name);
    // The leading line break and the digit 0 make this match a whole per-user Run entry line, not
    // a fragment of some other line.
    EXPECT_NE(std::string::npos, made.find("\r\n0SvTestProgram=program.exe /quiet\r\n"));

    // With the value gone, only the restore can bring it back for the check below.
    backuptest::DeleteValue(HKEY_CURRENT_USER, kRunPath, "SvTestProgram");
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    Click(GetDlgItem(panel, 32770), 20, 10);   // "Restore" on the panel
    // The third dialog seen belongs to the restore; the first two are still the backup's.
    ASSERT_TRUE(driver.WaitForDialogs(3));
    seen = driver.Seen();
    EXPECT_EQ("Success", seen[2].caption);
    EXPECT_EQ("Restore successfully!", seen[2].text);
    EXPECT_EQ(std::string("program.exe /quiet") + '\0',
              backuptest::ReadValue(HKEY_CURRENT_USER, kRunPath, "SvTestProgram").data);

    // Posted rather than sent, so the test never blocks inside the program's own handler while it
    // shuts down.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, kTimeoutMs));
    // Starts at 1 so that a failed GetExitCodeProcess cannot pass for a clean exit code of 0.
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(process);
}
