// Repairs made in the real program's detail sheet, driven from outside after a real run, and then
// undone through the Backup Centre panel of a main window, as a user would: the registry, the
// files and the services compared with their state before the repair, byte for byte and type for
// type.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "app/nav_panel.h"
#include "base/regutil.h"
#include "tests/backup_test_util.h"
#include "tests/browser_page_util.h"
#include "tests/ext_page_util.h"
#include "tests/ext_testutil.h"
#include "tests/gui_test_util.h"
#include "tests/sheet_test_util.h"
#include "tests/testutil.h"
#include "tests/undo_test_util.h"

using backuptest::DialogDriver;
using backuptest::SeenDialog;
using guitest::Click;
using undotest::DumpFile;

namespace
{
// These paths are relative to HKEY_CURRENT_USER. The auto-run fixture seeds, guards and dumps the
// Run key, and StartupFolder reads the user's start-up folder from Shell Folders.
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The repairs are made before the main window is: its Backup Centre lists the folder at start-up.
class UndoWindowTest : public guitest::MainWindowTest
{
protected:
    // The fixture is built fresh for each test, so each test makes its own repairs and journal
    // before the window reads the backup folder.
    void SetUp() override
    {
        MakeRepairs();
        // ASSERT and GTEST_SKIP inside MakeRepairs only leave MakeRepairs, so the outcome is
        // checked here. The main window is not created for a failed or skipped set-up.
        if (HasFatalFailure() || IsSkipped())
            return;
        MainWindowTest::SetUp();
    }
    // Each override must leave exactly one journal in the backup folder, because RestoreTheJournal
    // expects one list line and one file.
    virtual void MakeRepairs() = 0;

    // The journal's line in the list, chosen, and Restore pressed: the message that ends it.
    SeenDialog RestoreTheJournal(const std::string& expectedCount)
    {
        // The More button and then the Backup Centre header are clicked, in that order, to show
        // the panel. The coordinates are a point inside each control.
        Click(Nav().MoreButton().m_hWnd, 5, 5);
        Click(Nav().BackupHeader().m_hWnd, 20, 10);
        EXPECT_TRUE(IsWindowVisible(Nav().BackupPanel().m_hWnd));
        HWND list = Nav().BackupPanel().BackupList();
        EXPECT_EQ(1, SendMessageA(list, LB_GETCOUNT, 0, 0));
        char line[2 * MAX_PATH] = {0};
        SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
        std::vector<std::string> journals = undotest::JournalNames();
        EXPECT_EQ(1u, journals.size());
        // With no single journal, the name checks below mean nothing. An empty SeenDialog is
        // returned instead, so the caller's caption and text checks fail.
        if (journals.size() != 1)
            return SeenDialog();
        // "Repairs-....txt  (YYYY-MM-DD HH:MM:SS, N changes)"
        std::string text = line;
        // The line must start with the journal's file name, followed by two spaces and an opening
        // parenthesis.
        EXPECT_EQ(0u, text.find(journals[0] + "  (")) << text;
        // The count must close the line, and ", " plus ")" are the 3 extra characters. For "2
        // changes" (9 characters), the suffix ", 2 changes)" starts 12 characters before the end.
        EXPECT_EQ(text.size() - expectedCount.size() - 3, text.find(", " + expectedCount + ")")) << text;
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        // The driver is made before the press, because the press shows the message that ends the
        // restore.
        DialogDriver driver(Nav().BackupPanel().m_hWnd);
        Click(Nav().BackupPanel().RestoreButton().m_hWnd, 20, 10);
        EXPECT_TRUE(driver.WaitForDialogs(1));
        std::vector<SeenDialog> seen = driver.Seen();
        return seen.empty() ? SeenDialog() : seen[0];
    }

    // The journal restored with its message of success for `count` ("N change(s)").
    void ExpectRestored(const std::string& count)
    {
        SeenDialog seen = RestoreTheJournal(count);
        EXPECT_EQ("Success", seen.caption);
        // The count is the caller's text, so the singular or plural comes from the case: "1
        // change" gives "Restore successfully! 1 change undone".
        EXPECT_EQ("Restore successfully! " + count + " undone", seen.text);
    }
};

std::string StartupFolder()
{
    // The read's result is not checked. The buffer is zero-filled, so a failed read that writes
    // nothing yields an empty folder.
    char folder[MAX_PATH] = {0};
    DWORD size = sizeof(folder);
    RegGetValueA(HKEY_CURRENT_USER, kShellFolders, "StartUp", RRF_RT_REG_SZ, NULL, folder, &size);
    return folder;
}

// A Run value of an odd type and a start-up file with odd attributes and times, deleted on the
// auto-run page.
class AutoRunUndoTest : public UndoWindowTest
{
protected:
    void MakeRepairs() override
    {
        // The explicit length stores the NUL bytes after the text as part of the value. DumpTree
        // compares type and bytes, so the undo must bring back both exactly.
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kRun, "SentrovaUndoRun", REG_EXPAND_SZ,
                                                       std::string("%SystemRoot%\\undo-run.exe\0", 27)));
        m_file = StartupFolder() + "\\Sentrova Undo.lnk";
        // Made in case the start-up folder does not exist yet; a failure because it already exists
        // is ignored.
        CreateDirectoryA(StartupFolder().c_str(), NULL);
        testutil::WriteFileBytes(m_file, std::string("link\0bytes", 10));
        // FILETIME is {low, high}, so DumpFile prints these as created 01C0000011111111 and
        // written 01D0000022222222.
        FILETIME created = {0x11111111, 0x01C00000};
        FILETIME written = {0x22222222, 0x01D00000};
        ASSERT_TRUE(testutil::SetFileTimes(m_file, &created, &written));
        // DumpFile includes the attributes, so the restored file must come back hidden and
        // archived rather than with default attributes.
        ASSERT_TRUE(SetFileAttributesA(m_file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
        // Both snapshots are taken before the program runs, and the test later compares them with
        // the restored state.
        m_valueBefore = undotest::DumpTree(HKEY_CURRENT_USER, kRun);
        m_fileBefore = DumpFile(m_file);

        std::unique_ptr<browserpage::PageSession> session(new browserpage::PageSession());
        bool skipped = false;
        bool opened = session->RunAndOpen(browserpage::AUTORUN_CATEGORY, &skipped);
        if (skipped)
            GTEST_SKIP() << "the COM components are not registered";
        ASSERT_TRUE(opened);
        ASSERT_TRUE(session->Select("%SystemRoot%\\undo-run.exe"));
        // Press returns each message the button shows as "caption|text"; its second argument is
        // the number of messages expected.
        EXPECT_EQ(std::vector<std::string>{"Success|Delete Successfully!"},
                  session->Press(browserpage::AUTORUN_DELETE, 1));
        ASSERT_TRUE(session->Select("Sentrova Undo.lnk"));
        EXPECT_EQ(std::vector<std::string>{"Success|Delete Sentrova Undo.lnk from start group successfully."},
                  session->Press(browserpage::AUTORUN_DELETE, 1));
        EXPECT_TRUE(session->Sheet().Close());
        EXPECT_EQ(0, session->Program().Close());
        // These checks show that the deletes changed both places, so equality after the undo shows
        // the undo's work and not an untouched state.
        ASSERT_NE(m_valueBefore, undotest::DumpTree(HKEY_CURRENT_USER, kRun));
        ASSERT_EQ("(missing)", DumpFile(m_file));
    }
    void TearDown() override
    {
        // The base tear-down runs first. Then the file's attributes are reset to normal and it is
        // deleted, whether or not the undo brought it back.
        UndoWindowTest::TearDown();
        SetFileAttributesA(m_file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(m_file.c_str());
    }

    // Members are initialized when the fixture is constructed, before SetUp, so this guard sees
    // the Run key before the test's value is added.
    testutil::ScopedRegValues m_userRun{HKEY_CURRENT_USER, kRun};
    std::string m_file, m_valueBefore, m_fileBefore;
};

TEST_F(AutoRunUndoTest, ARunValueAndAStartUpFileComeBackExactly)
{
    ExpectRestored("2 changes");
    EXPECT_EQ(m_valueBefore, undotest::DumpTree(HKEY_CURRENT_USER, kRun));
    EXPECT_EQ(m_fileBefore, DumpFile(m_file));
}

// A running automatic service stopped with "demand start" ticked on the service page.
class ServiceUndoTest : public UndoWindowTest
{
protected:
    void MakeRepairs() override
    {
        // The service is started so that stopping it is a real change of state.
        ASSERT_TRUE(m_service.IsReady());
        ASSERT_TRUE(m_service.Start());
        sheettest::Program program;
        sheettest::Sheet sheet{program};
        // RunAndOpenOrSkip reports through assertions or a skip, so the outcome is checked before
        // the sheet is used.
        sheettest::RunAndOpenOrSkip(program, sheet, {sheettest::PROCESS_CATEGORY});
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(sheet.SelectTab(1));
        // A negative index means the service's name is not in the list.
        int line = sheet.FindLine(sheettest::SERVICE_LIST, m_service.Name());
        ASSERT_GE(line, 0);
        sheet.SelectLine(sheettest::SERVICE_LIST, line);
        // Demand start is ticked before Stop is pressed, so one press changes the start type as
        // well as the state. Both are checked below, and the journal reports 2 changes.
        sheet.SetCheck(sheettest::DEMAND_START, true);
        std::vector<testutil::AnsweredBox> boxes = sheet.Press(sheettest::STOP, 1);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ("Service has been stopped successfully", boxes[0].text);
        EXPECT_TRUE(sheet.Close());
        EXPECT_EQ(0, program.Close());
        ASSERT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), m_service.StartType());
        ASSERT_EQ(static_cast<DWORD>(SERVICE_STOPPED), m_service.State());
    }

    testutil::ScopedReference m_reference;
    // Built at construction with automatic start, the type the undo must put back.
    sheettest::ScopedService m_service{"SentrovaUndoService", "stops", SERVICE_AUTO_START};
};

TEST_F(ServiceUndoTest, AStoppedServiceGetsItsStartTypeBackAndRunsAgain)
{
    ExpectRestored("2 changes");
    EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), m_service.StartType());
    DWORD began = GetTickCount();
    // The restart may finish after the success message, so the state is polled every 50 ms for up
    // to 20000 ms. Unsigned subtraction keeps the limit correct across a tick-count wrap.
    while (m_service.State() != SERVICE_RUNNING && GetTickCount() - began < 20000)
        Sleep(50);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), m_service.State());
}

// The hosts file rewritten in the hosts editor.
class HostsUndoTest : public UndoWindowTest
{
protected:
    void MakeRepairs() override
    {
        const std::string hosts = exttest::SystemHostsPath();
        // 46 bytes: a 21-byte CR LF line, a 20-byte LF-only line, then a NUL and four more bytes,
        // the last above 0x7F. A byte-for-byte undo must restore all of them.
        testutil::WriteFileBytes(hosts, std::string("127.0.0.1 localhost\r\n0.0.0.0 ads.example\n\0caf\xe9", 46));
        // Only the last-write time is set. Creation keeps whatever the write gave it, and both
        // times are in the snapshot.
        FILETIME written = {0x33333333, 0x01C80000};
        ASSERT_TRUE(testutil::SetFileTimes(hosts, NULL, &written));
        m_before = DumpFile(hosts);

        sheettest::Program program;
        sheettest::Sheet sheet{program};
        sheettest::RunAndOpenOrSkip(program, sheet, {kHostsCategory});
        if (HasFatalFailure() || IsSkipped())
            return;
        program.Answerer().LeaveAlone("Edit Hosts File");
        extpage::PostClick(GetDlgItem(sheet.Page(), kEditHostsFile));
        HWND editor = extpage::WaitForDialog(program.Id(), "Edit Hosts File", 60000);
        ASSERT_TRUE(editor != NULL);
        HWND text = GetDlgItem(editor, kEditorText);
        // The whole text is replaced by one CR LF line, which the check below expects as the
        // file's exact new contents.
        extpage::SetEditText(text, "127.0.0.1 localhost\r\n");
        extpage::PostClick(GetDlgItem(editor, IDOK));
        ASSERT_TRUE(extpage::WaitUntilGone(editor));
        EXPECT_EQ("127.0.0.1 localhost\r\n", testutil::ReadFileBytes(hosts));
        EXPECT_TRUE(sheet.Close());
        EXPECT_EQ(0, program.Close());
    }

    static const int kHostsCategory = 12;
    static const int kEditHostsFile = 1089;
    static const int kEditorText = 1091;
    // Constructed with the fixture, so before SetUp and before the hosts file is rewritten.
    testutil::ScopedFileRestore m_restore{exttest::SystemHostsPath()};
    std::string m_before;
};

TEST_F(HostsUndoTest, TheEditedHostsFileGetsItsBytesAttributesAndTimesBack)
{
    ExpectRestored("1 change");
    EXPECT_EQ(m_before, DumpFile(exttest::SystemHostsPath()));
}

// A helper object's key (with values of several types) and a toolbar's binary value, deleted on
// the helper object and toolbar page.
class HelperObjectUndoTest : public UndoWindowTest
{
protected:
    void MakeRepairs() override
    {
        // A default string, a DWORD and binary bytes give the helper key three value types for the
        // dump to compare.
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, m_helperKey, NULL, REG_SZ, std::string("Spy helper\0", 11));
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, m_helperKey, "NoExplorer", REG_DWORD, std::string("\1\0\0\0", 4));
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, m_helperKey, "Blob", REG_BINARY, std::string("\0\xff\x10", 3));
        // The toolbar value is named by the toolbar's class id, which is how the page line is
        // found below.
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, kToolbarKey, kToolbar, REG_BINARY, std::string("\x01\x02", 2));
        // The snapshots cover the whole helper objects key and the whole toolbar key, so anything
        // else the delete or undo touches there also shows.
        m_helpersBefore = undotest::DumpTree(HKEY_LOCAL_MACHINE, kHelperObjectsKey);
        m_toolbarsBefore = undotest::DumpTree(HKEY_LOCAL_MACHINE, kToolbarKey);

        sheettest::Program program;
        sheettest::Sheet sheet{program};
        sheettest::RunAndOpenOrSkip(program, sheet, {kBhoCategory});
        if (HasFatalFailure() || IsSkipped())
            return;
        for (const char* classId : {kHelper, kToolbar})
        {
            // Page lines are the class id right-aligned to 38 columns, then " -- ". Both ids are
            // 38 characters with their braces, so the padding is empty and the prefix is the id
            // plus " -- ".
            std::string line = std::string(38 - strlen(classId), ' ') + classId + " -- ";
            // The list is read again for each id, because the first delete changes it. If several
            // lines match, the last one wins.
            std::vector<std::string> lines = sheet.Lines(sheettest::PAGE_LIST);
            int index = -1;
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].compare(0, line.size(), line) == 0)
                    index = static_cast<int>(i);
            ASSERT_GE(index, 0) << classId;
            sheet.SelectLine(sheettest::PAGE_LIST, index);
            std::vector<testutil::AnsweredBox> boxes = sheet.Press(kDelete, 1);
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ("Delete Successfully!", boxes[0].text);
        }
        EXPECT_TRUE(sheet.Close());
        EXPECT_EQ(0, program.Close());
        ASSERT_NE(m_helpersBefore, undotest::DumpTree(HKEY_LOCAL_MACHINE, kHelperObjectsKey));
        ASSERT_NE(m_toolbarsBefore, undotest::DumpTree(HKEY_LOCAL_MACHINE, kToolbarKey));
    }

    static const int kBhoCategory = 9;
    static const int kDelete = 1075;
    static constexpr const char* kHelperObjectsKey =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
    static constexpr const char* kToolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";
    static constexpr const char* kHelper = "{B0B0AAA1-0000-4000-8000-00000000B001}";
    static constexpr const char* kToolbar = "{B0B0AAA2-0000-4000-8000-00000000B002}";
    // Declared before m_helper, which is initialized from it. Members initialize in declaration
    // order, so moving this below would hand the deleter an empty string.
    const std::string m_helperKey = std::string(kHelperObjectsKey) + "\\" + kHelper;
    // Both keys go again with any parents the test made (a fresh prefix has neither).
    exttest::ScopedRegKey m_helpers{HKEY_LOCAL_MACHINE, kHelperObjectsKey};
    testutil::ScopedRegValues m_toolbars{HKEY_LOCAL_MACHINE, kToolbarKey, {kToolbar}};
    testutil::ScopedRegKeyDeleter m_helper{HKEY_LOCAL_MACHINE, m_helperKey};
    std::string m_helpersBefore, m_toolbarsBefore;
};

TEST_F(HelperObjectUndoTest, TheHelperObjectsKeyAndTheToolbarsValueComeBackTypeForType)
{
    // Two deletes: the helper's key and the toolbar value.
    ExpectRestored("2 changes");
    EXPECT_EQ(m_helpersBefore, undotest::DumpTree(HKEY_LOCAL_MACHINE, kHelperObjectsKey));
    EXPECT_EQ(m_toolbarsBefore, undotest::DumpTree(HKEY_LOCAL_MACHINE, kToolbarKey));
}

// The default URL search hook put back where the hook list was missing: the key the page made goes
// again with the value.
class SearchHookUndoTest : public UndoWindowTest
{
protected:
    void MakeRepairs() override
    {
        // The hook list is removed so the page reports the default hook missing. The snapshot is
        // then "(missing)", so the undo must also remove the key the fix creates.
        DeleteRegTree(HKEY_CURRENT_USER, kHooks);
        m_before = undotest::DumpTree(HKEY_CURRENT_USER, kHooks);
        ASSERT_EQ("(missing)", m_before);
        std::unique_ptr<browserpage::PageSession> session(new browserpage::PageSession());
        bool skipped = false;
        bool opened = session->RunAndOpen(browserpage::HOOK_CATEGORY, &skipped);
        if (skipped)
            GTEST_SKIP() << "the COM components are not registered";
        ASSERT_TRUE(opened);
        ASSERT_TRUE(session->Select("Default Url Search Hook Missing"));
        EXPECT_EQ(std::vector<std::string>{"Fix UrlSearchHook Missing|Fix Success"},
                  session->Press(browserpage::HOOK_FIX, 1));
        EXPECT_TRUE(session->Sheet().Close());
        EXPECT_EQ(0, session->Program().Close());
        ASSERT_NE(m_before, undotest::DumpTree(HKEY_CURRENT_USER, kHooks));
    }

    static constexpr const char* kHooks = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
    // Constructed with the fixture, so the guard is made while the hook list still exists, before
    // the deletion above.
    testutil::ScopedRegValues m_hooks{HKEY_CURRENT_USER, kHooks};
    std::string m_before;
};

TEST_F(SearchHookUndoTest, TheHookAndTheKeyThePageMadeGoAgain)
{
    ExpectRestored("1 change");
    EXPECT_EQ(m_before, undotest::DumpTree(HKEY_CURRENT_USER, kHooks));
}

// An ActiveX control deleted on its page: its class tree with every subkey, and its file.
class ActiveXUndoTest : public UndoWindowTest
{
protected:
    void MakeRepairs() override
    {
        // The folder is made under m_dir's path, and ActiveXCache is pointed at it below.
        m_folder = m_dir.Path() + "\\Downloaded Program Files";
        CreateDirectoryA(m_folder.c_str(), NULL);
        // The REG_SZ data ends with an explicit NUL, like the other string values these tests
        // write.
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, kInternetSettingsKey, "ActiveXCache", REG_SZ, m_folder + '\0');
        m_file = m_folder + "\\ctl.ocx";
        testutil::WriteFileBytes(m_file, "MZ control");
        const std::string classKey = std::string("CLSID\\") + kControl;
        // InprocServer32's default value names the control's file; the page line looked for below
        // ends with that file's name.
        testutil::SetRegValue(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", NULL, REG_SZ, m_file + '\0');
        testutil::SetRegValue(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "ThreadingModel", REG_SZ,
                              std::string("Apartment\0", 10));
        testutil::SetRegValue(HKEY_CLASSES_ROOT, classKey + "\\MiscStatus\\1", NULL, REG_SZ, std::string("131473\0", 7));
        testutil::SetRegValue(HKEY_CLASSES_ROOT, classKey + "\\Version", NULL, REG_SZ, std::string("1.0\0", 4));
        HKEY empty = NULL;
        // An empty subkey shows in the dump as a header line only, so the undo must recreate empty
        // keys too. The call's result is not checked.
        RegCreateKeyA(HKEY_CLASSES_ROOT, (classKey + "\\Control").c_str(), &empty);
        RegCloseKey(empty);
        m_classBefore = undotest::DumpTree(HKEY_CLASSES_ROOT, classKey);
        m_fileBefore = DumpFile(m_file);

        sheettest::Program program;
        sheettest::Sheet sheet{program};
        sheettest::RunAndOpenOrSkip(program, sheet, {kActiveXCategory});
        if (HasFatalFailure() || IsSkipped())
            return;
        int line = sheet.FindLine(sheettest::PAGE_LIST, std::string(kControl) + " : ctl.ocx");
        ASSERT_GE(line, 0);
        sheet.SelectLine(sheettest::PAGE_LIST, line);
        // This delete shows no message, so none is expected.
        EXPECT_TRUE(sheet.Press(kDelete, 0).empty());
        EXPECT_TRUE(sheet.Close());
        EXPECT_EQ(0, program.Close());
        ASSERT_EQ("(missing)", undotest::DumpTree(HKEY_CLASSES_ROOT, classKey));
        ASSERT_EQ("(missing)", DumpFile(m_file));
    }

    static const int kActiveXCategory = 11;
    static const int kDelete = 1085;
    static constexpr const char* kInternetSettingsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    static constexpr const char* kControl = "{E7D0AAA1-0000-4000-8000-00000000A001}";
    testutil::ScopedRegValues m_cacheSetting{HKEY_LOCAL_MACHINE, kInternetSettingsKey, {"ActiveXCache"}};
    testutil::ScopedRegKeyDeleter m_class{HKEY_CLASSES_ROOT, std::string("CLSID\\") + kControl};
    std::string m_folder, m_file, m_classBefore, m_fileBefore;
};

TEST_F(ActiveXUndoTest, TheClassTreeAndTheControlsFileComeBack)
{
    // Two changes: the class tree and its file.
    ExpectRestored("2 changes");
    EXPECT_EQ(m_classBefore, undotest::DumpTree(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kControl));
    EXPECT_EQ(m_fileBefore, DumpFile(m_file));
}

// One page's registry repairs, made through the window, and the keys they touch.
struct PageAction
{
    std::string line;                 // the list line selected
    int editId;                       // an edit the user types into first; 0: none
    std::string typed;
    // The control id pressed after the selection and any typing.
    int button;
    std::vector<std::string> boxes;   // the messages the press shows, "caption|text"
};

struct RegistryPlace
{
    HKEY root;
    std::string path;
};

struct RegistryUndoCase
{
    const char* name;
    int category;
    std::vector<RegistryPlace> guarded;   // keys whose values (and any keys the test makes) go back after
    // Runs after the guards exist and before the snapshots are taken.
    std::function<void()> seed;
    std::vector<RegistryPlace> compared;  // trees dumped before the repair and after the undo
    std::vector<PageAction> actions;
    const char* count;                    // "N change(s)" of the journal
};

std::ostream& operator<<(std::ostream& out, const RegistryUndoCase& c)
{
    return out << c.name;
}

const char kCommandKey[] = "exefile\\shell\\open\\command";
const char kIEMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kDefaultPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix";
const char kPrefixes[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes";
const char kMenuExt[] = "Software\\Microsoft\\Internet Explorer\\MenuExt";
const char kMenuEntry[] = "Software\\Microsoft\\Internet Explorer\\MenuExt\\&Sentrova Undo Entry";
const int kMenuCategory = 10, kMenuDelete = 1080;
const int kFileAssociationCategory = 15, kFileAssociationFix = 1101;

// Where compared names a parent of the changed key, as with exefile or MenuExt, a subkey created
// or removed under it also shows in the dumps.
const RegistryUndoCase kRegistryCases[] = {
    // An open command of another type than the one the repair writes, beside a value of its own.
    {"FileAssociation", kFileAssociationCategory, {{HKEY_CLASSES_ROOT, kCommandKey}},
     [] {
         testutil::SetRegValue(HKEY_CLASSES_ROOT, kCommandKey, NULL, REG_EXPAND_SZ,
                               std::string("%SystemRoot%\\spy.exe \"%1\" %*\0", 30));
         // This extra REG_MULTI_SZ value holds two strings and the closing empty one, and it must
         // match after the undo.
         testutil::SetRegValue(HKEY_CLASSES_ROOT, kCommandKey, "command", REG_MULTI_SZ,
                               std::string("a\0b\0\0", 5));
     },
     {{HKEY_CLASSES_ROOT, "exefile"}},
     {{"exefile", 0, "", kFileAssociationFix, {"Prompt|Fix Success"}}},
     "1 change"},
    // The user's start page and search page given the addresses typed.
    {"IEPage", browserpage::IEPAGE_CATEGORY, {{HKEY_CURRENT_USER, kIEMain}},
     [] {
         // Both pages are typed over: the start page gets an address and the search page an empty
         // string, as the actions below show.
         testutil::SetRegValue(HKEY_CURRENT_USER, kIEMain, "Start Page", REG_SZ,
                               std::string("http://evil.example/start\0", 26));
         testutil::SetRegValue(HKEY_CURRENT_USER, kIEMain, "Search Page", REG_SZ,
                               std::string("http://search.example/\0", 23));
     },
     {{HKEY_CURRENT_USER, kIEMain}},
     {{"HKCU -- Start Page", browserpage::IEPAGE_URL, "http://www.sentrova.com/", browserpage::IEPAGE_FIX,
       {"Success|Fix Successfully!"}},
      {"HKCU -- Search Page", browserpage::IEPAGE_URL, "", browserpage::IEPAGE_FIX, {"Success|Fix Successfully!"}}},
     "2 changes"},
    // A menu entry's key, with values of several types, deleted.
    {"ContextMenu", kMenuCategory, {{HKEY_CURRENT_USER, kMenuEntry}},
     [] {
         // The entry's default value is the text after " : " in the page line the action selects.
         testutil::SetRegValue(HKEY_CURRENT_USER, kMenuEntry, NULL, REG_SZ,
                               std::string("res://C:\\Tools\\undo.dll/menu.htm\0", 33));
         testutil::SetRegValue(HKEY_CURRENT_USER, kMenuEntry, "Contexts", REG_DWORD, std::string("\x22\0\0\0", 4));
         // With REG_DWORD and REG_BINARY beside the string, the restored key is checked for three
         // types.
         testutil::SetRegValue(HKEY_CURRENT_USER, kMenuEntry, "Flags", REG_BINARY, std::string("\0\x01\xff", 3));
     },
     {{HKEY_CURRENT_USER, kMenuExt}},
     {{"&Sentrova Undo Entry : res://C:\\Tools\\undo.dll/menu.htm", 0, "", kMenuDelete, {}}},
     "1 change"},
    // The default prefix set back, a well-known entry given its prefix and another deleted.
    {"UrlPrefix", browserpage::PREFIX_CATEGORY,
     {{HKEY_LOCAL_MACHINE, kDefaultPrefix}, {HKEY_LOCAL_MACHINE, kPrefixes}},
     [] {
         // Three seeded values give the three fix actions and "3 changes". Each page line is the
         // value name right-aligned to 15 columns before " : ", as in "            www".
         testutil::SetRegValue(HKEY_LOCAL_MACHINE, kDefaultPrefix, NULL, REG_SZ, std::string("ftp://\0", 7));
         testutil::SetRegValue(HKEY_LOCAL_MACHINE, kPrefixes, "www", REG_SZ,
                               std::string("http://evil.example/?\0", 22));
         testutil::SetRegValue(HKEY_LOCAL_MACHINE, kPrefixes, "undo", REG_SZ,
                               std::string("http://undo.example/\0", 21));
     },
     {{HKEY_LOCAL_MACHINE, kDefaultPrefix}, {HKEY_LOCAL_MACHINE, kPrefixes}},
     {{" Default Prefix : ftp://", 0, "", browserpage::PREFIX_FIX, {"Prompt|Fix url prefix successfully"}},
      {"            www : http://evil.example/?", 0, "", browserpage::PREFIX_FIX,
       {"Prompt|Fix url prefix successfully"}},
      {"           undo : http://undo.example/", 0, "", browserpage::PREFIX_FIX,
       {"Prompt|Fix url prefix successfully"}}},
     "3 changes"},
};

// The case's keys seeded and dumped, its actions taken on its page, and the keys seen changed.
class RegistryUndoTest : public UndoWindowTest, public testing::WithParamInterface<RegistryUndoCase>
{
protected:
    void MakeRepairs() override
    {
        const RegistryUndoCase& c = GetParam();
        // The guards are created before the seed, so each sees its key as it was before the test
        // changed it.
        for (const RegistryPlace& place : c.guarded)
            m_guards.emplace_back(new testutil::ScopedRegValues(place.root, place.path));
        c.seed();
        // m_before is filled in the order of c.compared, and both are indexed together later.
        for (const RegistryPlace& place : c.compared)
            m_before.push_back(undotest::DumpTree(place.root, place.path));

        std::unique_ptr<browserpage::PageSession> session(new browserpage::PageSession());
        bool skipped = false;
        bool opened = session->RunAndOpen(c.category, &skipped);
        if (skipped)
            GTEST_SKIP() << "the COM components are not registered";
        ASSERT_TRUE(opened);
        for (const PageAction& action : c.actions)
        {
            ASSERT_TRUE(session->Select(action.line)) << action.line;
            if (action.editId != 0)
                session->Type(action.editId, action.typed);
            // The number of messages expected is the size of boxes, so an action with none, as in
            // ContextMenu, expects no message.
            EXPECT_EQ(action.boxes, session->Press(action.button, action.boxes.size())) << action.line;
        }
        EXPECT_TRUE(session->Sheet().Close());
        EXPECT_EQ(0, session->Program().Close());
        // Every compared tree must have changed, or equality after the undo would prove nothing.
        for (size_t i = 0; i < c.compared.size(); ++i)
            ASSERT_NE(m_before[i], undotest::DumpTree(c.compared[i].root, c.compared[i].path)) << c.compared[i].path;
    }

    std::vector<std::unique_ptr<testutil::ScopedRegValues>> m_guards;
    std::vector<std::string> m_before;
};

TEST_P(RegistryUndoTest, TheKeysComeBackValueForValueAndTypeForType)
{
    const RegistryUndoCase& c = GetParam();
    ExpectRestored(c.count);
    for (size_t i = 0; i < c.compared.size(); ++i)
        EXPECT_EQ(m_before[i], undotest::DumpTree(c.compared[i].root, c.compared[i].path)) << c.compared[i].path;
}

// Test names come from each case's name, which googletest requires to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pages, RegistryUndoTest, testing::ValuesIn(kRegistryCases),
                         [](const testing::TestParamInfo<RegistryUndoCase>& info) { return std::string(info.param.name); });

// The journal altered by hand to point at a key outside the places the pages act on.
class RedirectedJournalTest : public AutoRunUndoTest
{
protected:
    void MakeRepairs() override
    {
        // The auto-run repairs are made first, and their journal is then edited before SetUp
        // creates the main window.
        AutoRunUndoTest::MakeRepairs();
        if (HasFatalFailure() || IsSkipped())
            return;
        std::vector<std::string> journals = undotest::JournalNames();
        ASSERT_EQ(1u, journals.size());
        std::string path = "backup\\" + journals[0];
        std::vector<std::string> lines = undotest::ReadLines(path);
        for (size_t i = 0; i < lines.size(); ++i)
        {
            size_t at = lines[i].find("\"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\"");
            if (at == std::string::npos)
                continue;
            // 52 is the length of the quoted Run path searched for (50 characters plus two
            // quotes), so exactly that text becomes the quoted Environment path.
            lines[i].replace(at, 52, "\"HKCU\\Environment\"");
            // The line number is 1-based, as the message expects; if several lines match, the last
            // one is kept.
            m_badLine = static_cast<int>(i + 1);
        }
        ASSERT_GT(m_badLine, 0);
        undotest::WriteLines(path, lines);
        m_journal = journals[0];
        // Environment is snapshotted after the edit, so the test can show the restore wrote
        // nothing there.
        m_environment = undotest::DumpTree(HKEY_CURRENT_USER, "Environment");
    }
    int m_badLine = 0;
    std::string m_journal, m_environment;
};

TEST_F(RedirectedJournalTest, IsRefusedWithNothingWritten)
{
    SeenDialog seen = RestoreTheJournal("2 changes");
    EXPECT_EQ("Restore failed", seen.caption);
    EXPECT_EQ("Nothing was restored: line " + std::to_string(m_badLine) + " of " + m_journal +
                  " is damaged or names a place Sentrova does not repair",
              seen.text);
    EXPECT_EQ(m_environment, undotest::DumpTree(HKEY_CURRENT_USER, "Environment"));
    // The Run value stays deleted and the start-up file stays missing. The unaltered line is not
    // restored either, so the refusal covers the whole journal.
    EXPECT_NE(m_valueBefore, undotest::DumpTree(HKEY_CURRENT_USER, kRun));
    EXPECT_EQ("(missing)", DumpFile(m_file));
}
}
