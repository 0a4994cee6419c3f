// The Customizing Cleaner panel and its links in the main window of the test's process, with the
// customized cleaner component built for the tests (it trusts the tests' key) as g_pCleaner, used
// as a user uses them: Load Cust Cleaner fills the list, Run runs the selected cleaner and its
// messages add up in the progress box, About Cust Cleaner shows the about dialog.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/nav_panel.h"
#include "cleaner/installation_id.h"
#include "tests/cleaner_test_util.h"
#include "tests/gui_test_util.h"
#include "tests/testutil.h"

using cleanertest::Action;
using cleanertest::CleanerText;
using guitest::Click;

namespace
{
// Created by the run test below. m_victim takes care of it after each test.
const char kVictimKey[] = "Software\\SentrovaCleanerPanel";

// One list-view row as read back: its text, its lParam (the cleaner's identifier), and its image
// index.
struct ListItem
{
    std::string text;
    LPARAM data;
    int image;
};

// Finds the dialogs this process shows on a thread of its own, notes what each looks like and
// closes it as its OK (or Enter) would.
class DialogWatcher
{
public:
    // What the watcher noted about one dialog before closing it.
    struct Seen
    {
        std::string caption;
        std::string text;        // a message box's text
        // The client rectangle, compared in pixels with a size in dialog units by the About test.
        RECT client;
        // All descendant windows, because EnumChildWindows walks the whole tree.
        int children;
    };

    // m_stop and the lock are ready before CreateThread, because the new thread reads the flag and
    // takes the lock straight away.
    DialogWatcher() : m_stop(0)
    {
        InitializeCriticalSection(&m_lock);
        m_thread = CreateThread(NULL, 0, Watch, this, 0, NULL);
    }
    // The thread is stopped and joined before the critical section is deleted, so Visit can never
    // hold a lock that no longer exists.
    ~DialogWatcher()
    {
        InterlockedExchange(&m_stop, 1);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        DeleteCriticalSection(&m_lock);
    }
    // Lets the test thread process messages first, so posted IDOKs are handled and the dialogs'
    // own loops return. It then copies the list under the lock, because the watcher thread may
    // still be appending.
    std::vector<Seen> SeenSoFar()
    {
        guitest::Pump(50);
        EnterCriticalSection(&m_lock);
        std::vector<Seen> seen = m_seen;
        LeaveCriticalSection(&m_lock);
        return seen;
    }

private:
    // Adds one to the int that LPARAM points to for each window it is given, and keeps the
    // enumeration going.
    static BOOL CALLBACK CountChild(HWND, LPARAM count)
    {
        ++*reinterpret_cast<int*>(count);
        return TRUE;
    }
    // Runs on the watcher thread for every top-level window. It takes only visible windows of this
    // process that have the standard dialog class "#32770", which message boxes use too.
    static BOOL CALLBACK Visit(HWND window, LPARAM self)
    {
        DialogWatcher* watcher = reinterpret_cast<DialogWatcher*>(self);
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        char className[64] = {0};
        GetClassNameA(window, className, sizeof(className));
        if (processId != GetCurrentProcessId() || strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
            return TRUE;
        // A posted IDOK may not have closed the window by the next sweep 20 later, so each dialog
        // is noted and posted to only once.
        for (HWND done : watcher->m_done)
            if (done == window)
                return TRUE;
        Seen seen;
        char text[1024] = {0};
        GetWindowTextA(window, text, sizeof(text));
        seen.caption = text;
        memset(text, 0, sizeof(text));
        // A message box shows its text in the static control with this identifier. For other
        // dialogs, the read leaves the text empty.
        GetDlgItemTextA(window, 0xFFFF, text, sizeof(text));
        seen.text = text;
        GetClientRect(window, &seen.client);
        seen.children = 0;
        EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&seen.children));
        EnterCriticalSection(&watcher->m_lock);
        watcher->m_seen.push_back(seen);
        LeaveCriticalSection(&watcher->m_lock);
        // m_done is touched only on this thread, so it needs no lock.
        watcher->m_done.push_back(window);
        // Posted rather than sent, so the watcher never blocks on the test thread that runs the
        // dialog's loop.
        PostMessageA(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    // Sweeps all top-level windows about every 20 ms until the destructor sets m_stop.
    static DWORD WINAPI Watch(void* self)
    {
        DialogWatcher* watcher = static_cast<DialogWatcher*>(self);
        while (!watcher->m_stop)
        {
            EnumWindows(Visit, reinterpret_cast<LPARAM>(watcher));
            Sleep(20);
        }
        return 0;
    }

    HANDLE m_thread;
    // Set with InterlockedExchange by the destructor and read on every loop by the watcher thread.
    // volatile keeps that read from being cached.
    volatile LONG m_stop;
    CRITICAL_SECTION m_lock;
    std::vector<Seen> m_seen;
    std::vector<HWND> m_done;
};

class CleanerPanelTest : public guitest::MainWindowTest
{
protected:
    void SetUp() override
    {
        // This machine's installation identifier. Cleaner() writes it into cleaners so that they
        // are for this PC.
        ASSERT_TRUE(GetInstallationId(m_installation, sizeof(m_installation)));
        // Set before the main window is set up and cleared only after it is torn down, so the
        // window never exists without the component.
        g_pCleaner = m_component.Get();
        MainWindowTest::SetUp();
        // As the user gets there: "More ... " shows the Customizing Cleaner links and panel.
        Click(Nav().MoreButton().m_hWnd, 5, 5);
        ASSERT_TRUE(IsWindowVisible(Panel().m_hWnd));
    }
    void TearDown() override
    {
        // Torn down first, so the window is gone before g_pCleaner is cleared.
        MainWindowTest::TearDown();
        g_pCleaner = NULL;
    }

    CCleanerListView& Panel() { return Nav().CleanerPanel(); }
    CCustCleanerPanel& Links() { return Nav().CleanerLinks(); }

    std::vector<ListItem> Items()
    {
        std::vector<ListItem> items;
        HWND list = Panel().CleanerList();
        // The text buffer of 64 bytes holds any name here, because listed names are at most 14
        // characters.
        int count = ListView_GetItemCount(list);
        for (int i = 0; i < count; ++i)
        {
            char text[64] = {0};
            LVITEMA item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
            item.iItem = i;
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            items.push_back({text, item.lParam, item.iImage});
        }
        return items;
    }

    void Select(int index)
    {
        // Both bits are set and both are in the mask, so the row becomes selected and focused, as
        // a click would leave it.
        ListView_SetItemState(Panel().CleanerList(), index, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
    }

    std::string ProgressText() { return guitest::WindowText(Panel().ProgressText()); }

    std::string Cleaner(long id, const std::string& name, const std::vector<std::string>& actions)
    {
        // A cleaner for this installation, which is listed under its own identifier.
        return CleanerText(id, name, actions, m_installation);
    }

    char m_installation[INSTALLATION_ID_SIZE] = {0};
    testutil::ScopedRegKeyDeleter m_victim{HKEY_CURRENT_USER, kVictimKey};
    cleanertest::ScopedCleanersFolder m_folder;
    cleanertest::TestComponent m_component;
};
}

TEST_F(CleanerPanelTest, TwoLoadsListEachCleanerOnceAndAnEmptyFolderSaysSo)
{
    m_folder.Put("a.scl", Cleaner(11, "First cleaner", {Action("DeleteKey", {"HKCU\\Software\\SentrovaNone1"})}));
    m_folder.Put("b.scl", Cleaner(12, "Second", {Action("DeleteKey", {"HKCU\\Software\\SentrovaNone2"})}));
    // Made for another installation, so it is listed as "Other PC: c" at the third place,
    // identifier -3.
    m_folder.Put("c.scl", CleanerText(13, "Not for me", {Action("DeleteKey", {"HKCU\\Software\\SentrovaNone3"})},
                                      cleanertest::kOtherInstallation));
    DialogWatcher watcher;
    // The second load must replace the list, not add to it: three rows both times.
    for (int load = 0; load < 2; ++load)
    {
        Click(Links().LoadButton().m_hWnd, 20, 10);
        std::vector<ListItem> items = Items();
        ASSERT_EQ(3u, items.size());
        EXPECT_EQ("First cleaner", items[0].text);
        EXPECT_EQ(11, items[0].data);
        EXPECT_EQ("Second", items[1].text);
        EXPECT_EQ(12, items[1].data);
        EXPECT_EQ("Other PC: c", items[2].text);
        EXPECT_EQ(-3, items[2].data);
        for (const ListItem& item : items)
            EXPECT_EQ(0, item.image);
    }
    EXPECT_TRUE(watcher.SeenSoFar().empty());
    // The link shows no hover state after it has been clicked.
    EXPECT_FALSE(Links().LoadButton().IsHovered());

    // The cleaners went away: the list is emptied first, then the user is told.
    testutil::DeleteTree(m_folder.Path());
    Click(Links().LoadButton().m_hWnd, 20, 10);
    // The rows are cleared before the prompt is shown, so the empty list is what stands behind the
    // message box.
    EXPECT_TRUE(Items().empty());
    std::vector<DialogWatcher::Seen> seen = watcher.SeenSoFar();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("Prompt", seen[0].caption);
    EXPECT_EQ("Currently you don't have any customized cleaner", seen[0].text);

    // The Backup Centre in front: a load brings the cleaners back to the front.
    Click(Nav().BackupHeader().m_hWnd, 20, 10);
    ASSERT_FALSE(IsWindowVisible(Panel().m_hWnd));
    Click(Links().LoadButton().m_hWnd, 20, 10);
    EXPECT_TRUE(IsWindowVisible(Panel().m_hWnd));
}

TEST_F(CleanerPanelTest, RunWithoutSelectionDoesNothingAndTwoRunsAddUpTheirMessages)
{
    // 2 bytes: "x" and its NUL.
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kVictimKey, "Evil", REG_SZ, std::string("x", 2)));
    std::string victim = std::string("HKCU\\") + kVictimKey;
    m_folder.Put("evil.scl", Cleaner(21, "Evil remover", {Action("DeleteValue", {victim, "Evil"})}));
    m_folder.Put("none.scl", Cleaner(22, "Unused", {Action("DeleteValue", {victim, "Evil"})}));
    DialogWatcher watcher;
    Click(Links().LoadButton().m_hWnd, 20, 10);
    // Only the listing is done. Nothing runs yet.
    ASSERT_EQ(2u, Items().size());

    // With no row selected, Run writes nothing to the progress box and leaves the value.
    Click(Panel().RunButton().m_hWnd, 20, 10);
    EXPECT_EQ("", ProgressText());
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kVictimKey, 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Evil", NULL, NULL, NULL, NULL));

    // Row 0 is "Evil remover", since evil.scl sorts before none.scl.
    Select(0);
    Click(Panel().RunButton().m_hWnd, 20, 10);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Evil", NULL, NULL, NULL, NULL));
    RegCloseKey(key);
    std::string first = ProgressText();
    // Checked as a prefix, because the journal's name after "Repairs-" differs from run to run.
    EXPECT_EQ(0u, first.find("Running cleaner \"Evil remover\" (1 action).\r\nDeleted value " + victim +
                             "\\Evil.\r\nWhat it removed is saved in \"backup\\Repairs-"))
        << first;
    const std::string last = "\r\nFinished: 1 action succeeded, 0 actions failed.";
    // The position of the last match equals the size minus the length of last only if the text
    // ends with last.
    EXPECT_EQ(first.size() - last.size(), first.rfind(last)) << first;

    // The second run finds nothing left and says so below the first run's messages.
    Click(Panel().RunButton().m_hWnd, 20, 10);
    // A value already gone counts as a success. The second run's messages are joined to the first
    // run's with CR LF, not put in their place.
    EXPECT_EQ(first + "\r\nRunning cleaner \"Evil remover\" (1 action).\r\nValue " + victim +
                  "\\Evil was not there.\r\nFinished: 1 action succeeded, 0 actions failed.",
              ProgressText());
    // The caret follows the last message.
    DWORD start = 0;
    DWORD end = 0;
    SendMessageA(Panel().ProgressText(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(ProgressText().size(), end);
    // Start equals end equals the length: the caret sits after the last character, with nothing
    // selected.
    EXPECT_EQ(start, end);
    EXPECT_TRUE(watcher.SeenSoFar().empty());
}

TEST_F(CleanerPanelTest, AboutShowsTheAboutDialogAndGivesTheLinkBack)
{
    DialogWatcher watcher;
    Click(Links().AboutButton().m_hWnd, 20, 10);
    std::vector<DialogWatcher::Seen> seen = watcher.SeenSoFar();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("About Customizing Cleaner", seen[0].caption);
    // The About dialog has no child windows at all.
    EXPECT_EQ(0, seen[0].children);
    // 226 x 131 dialog units of the dialog's font.
    HWND probe = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(168), NULL, NULL, 0);
    ASSERT_TRUE(probe != NULL);
    RECT units = {0, 0, 226, 131};
    MapDialogRect(probe, &units);
    DestroyWindow(probe);
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    EXPECT_EQ(units.right, seen[0].client.right);
    EXPECT_EQ(units.bottom, seen[0].client.bottom);
    // The link does not stay in its hover state after the dialog closes.
    EXPECT_FALSE(Links().AboutButton().IsHovered());
}

TEST(CleanerAboutText, IsTheServiceDescriptionByteForByte)
{
    char text[1024] = {0};
    // LoadStringA returns the number of characters copied, so 0 means the string was not found in
    // this module. The text must be shorter than 1024 to come back whole.
    ASSERT_GT(LoadStringA(GetModuleHandleA(NULL), 61205, text, sizeof(text)), 0);
    // The double blanks and the line breaks are part of the expected text, which is compared byte
    // for byte.
    EXPECT_STREQ("What is Customizing Cleaner ?\nCustomizing Cleaner is a kind of service we provide to our users.\n"
                 "If you feel hard to remove those malicious programs after Overall\nSentrova, We  can  customize  a  "
                 "cleaner  tool  which  is SPECIAL\nfor you according to your Overall Sentrova log file.\n\nHow to get "
                 "a Customized Cleaner ?\nAfter Overall Sentrova,  Click 'Submit Request' ,  It  will  send\nyour log "
                 "file to us via  email,  Once we receive your request, We\nwill customize a special cleaner tool as "
                 "soon as  possible,  This\ncustomized cleaner will be sent back to your email box,  then you\ncan use "
                 "it to clean up  and  remove  all  malicious programs from\nyour computer.",
                 text);
}

TEST(CleanerInstallationId, IsMadeOnceAndKept)
{
    // Both stored copies of the value are held by ScopedRegValues for the test, which starts with
    // the values it finds there.
    testutil::ScopedRegValues machine(HKEY_LOCAL_MACHINE, "Software\\Sentrova", {"InstallationId"});
    testutil::ScopedRegValues user(HKEY_CURRENT_USER, "Software\\Sentrova", {"InstallationId"});
    char first[INSTALLATION_ID_SIZE] = {0};
    ASSERT_TRUE(GetInstallationId(first, sizeof(first)));
    // 38 characters is the braced form of a GUID: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(38u, strlen(first));
    EXPECT_EQ('{', first[0]);
    char again[INSTALLATION_ID_SIZE] = {0};
    ASSERT_TRUE(GetInstallationId(again, sizeof(again)));
    // A second call gives back the identifier already made, not a new one.
    EXPECT_STREQ(first, again);
    char stored[64] = {0};
    DWORD size = sizeof(stored);
    HKEY key = NULL;
    // The identifier is stored under HKLM.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Sentrova", 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "InstallationId", NULL, NULL, reinterpret_cast<BYTE*>(stored), &size));
    RegCloseKey(key);
    EXPECT_STREQ(first, stored);

    // A stored value that is no identifier is replaced by a new one.
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Sentrova", "InstallationId", REG_SZ,
                                                   std::string("garbage", 8)));
    char replaced[INSTALLATION_ID_SIZE] = {0};
    ASSERT_TRUE(GetInstallationId(replaced, sizeof(replaced)));
    EXPECT_EQ(38u, strlen(replaced));
    EXPECT_STRNE(first, replaced);
    char small[20] = {0};
    // 20 bytes cannot hold 38 characters and a NUL, so the call fails rather than cutting the
    // identifier short.
    EXPECT_FALSE(GetInstallationId(small, sizeof(small)));
}
