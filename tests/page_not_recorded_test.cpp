// Repairs on the real program's pages while no record for undo can be written (a file named
// "backup" stands where the backup folder would be made): each page says so in its own box, and
// the machine, the list and the next box of another page are as if nothing had been pressed.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/regutil.h"
#include "tests/browser_page_util.h"
#include "tests/sheet_test_util.h"
#include "tests/testutil.h"
#include "tests/undo_test_util.h"

namespace
{
// The refusal each page must show, laid out as caption, a bar, then text, the same form the boxes
// are compared in below.
const char kNotRecorded[] =
    "Prompt|Nothing was changed: what the repair would change could not be saved for undo in the backup folder.";

// Each case names the key it seeds among its places, so the same key is guarded in SetUp and
// dumped before and after the press.
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kRestrictions[] = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
const char kIEMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kDefaultPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix";
const char kSearchHooks[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
const char kToolbars[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";
const char kMenuExt[] = "Software\\Microsoft\\Internet Explorer\\MenuExt";
// A subkey of kMenuExt, so dumping the guarded kMenuExt takes in the entry the ContextMenu case
// writes.
const char kMenuEntry[] = "Software\\Microsoft\\Internet Explorer\\MenuExt\\&Sentrova NoRecord Entry";
const char kExeCommand[] = "exefile\\shell\\open\\command";
const char kForeignHook[] = "{5EA0C0DE-0000-4000-8000-00000000C0DE}";
const char kToolbar[] = "{B0B0AAA2-0000-4000-8000-00000000B0DE}";
// The file name doubles as the list text the AutoRunStartupFile case selects.
const char kStartupFileName[] = "Sentrova NoRecord.lnk";

// Category and button ids for pages without named constants in browserpage; each pair is used
// together in one case only.
const int kBhoCategory = 9, kBhoDelete = 1075;
const int kMenuCategory = 10, kMenuDelete = 1080;
const int kFileAssociationCategory = 15, kFileAssociationFix = 1101;

// Reads the user's StartUp folder from the Shell Folders value; size is given in bytes and covers
// the whole buffer.
std::string StartupFolder()
{
    char folder[MAX_PATH] = {0};
    DWORD size = sizeof(folder);
    RegGetValueA(HKEY_CURRENT_USER, kShellFolders, "StartUp", RRF_RT_REG_SZ, NULL, folder, &size);
    return folder;
}

std::string StartupFile()
{
    return StartupFolder() + "\\" + kStartupFileName;
}

struct Place
{
    HKEY root;    // NULL: `path` is the start-up file
    std::string path;
};

// Text snapshot of a place: the registry tree when it has a root, the file's bytes otherwise.
std::string Dump(const Place& place)
{
    return place.root ? undotest::DumpTree(place.root, place.path) : undotest::DumpFile(place.path);
}

struct NotRecordedCase
{
    // Also the test's name suffix through the generator given to INSTANTIATE_TEST_SUITE_P, so it
    // must be unique and hold only letters, digits or underscores.
    const char* name;
    int category;
    std::vector<Place> places;     // guarded, seeded, and compared before and after the press
    // Runs in the test body, after SetUp has guarded every registry place, so whatever it writes
    // is under guard.
    std::function<void()> seed;
    std::string line;              // the list line selected: the whole text, or its start
    int editId;                    // an edit typed into first; 0: none
    // Read only when editId is non-zero.
    const char* typed;
    // The button pressed after the selection; the press is expected to raise exactly one box.
    int button;
};

// Lets gtest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& out, const NotRecordedCase& c)
{
    return out << c.name;
}

const NotRecordedCase kCases[] = {
    {"AutoRunValue", browserpage::AUTORUN_CATEGORY, {{HKEY_CURRENT_USER, kRun}},
     [] {
         // The explicit length keeps the terminating NUL in the REG_SZ data: 19 characters of path
         // plus the NUL make 20.
         testutil::SetRegValue(HKEY_CURRENT_USER, kRun, "SentrovaNoRecord", REG_SZ,
                               std::string("C:\\norecord\\run.exe\0", 20));
     },
     "C:\\norecord\\run.exe", 0, "", browserpage::AUTORUN_DELETE},
    {"AutoRunStartupFile", browserpage::AUTORUN_CATEGORY, {{NULL, StartupFile()}},
     [] {
         // The folder may already exist and the result is not checked; TearDown removes only the
         // link file.
         CreateDirectoryA(StartupFolder().c_str(), NULL);
         testutil::WriteFileBytes(StartupFile(), "link");
     },
     kStartupFileName, 0, "", browserpage::AUTORUN_DELETE},
    {"IERestriction", browserpage::RESTRICTION_CATEGORY, {{HKEY_CURRENT_USER, kRestrictions}},
     [] { testutil::SetRegValue(HKEY_CURRENT_USER, kRestrictions, "HomePage", REG_DWORD, std::string("\1\0\0\0", 4)); },
     "            HomePage - Disabled", 0, "", browserpage::RESTRICTION_FIX},
    {"IEPage", browserpage::IEPAGE_CATEGORY, {{HKEY_CURRENT_USER, kIEMain}},
     [] {
         // 25 characters of URL plus the NUL make 26.
         testutil::SetRegValue(HKEY_CURRENT_USER, kIEMain, "Start Page", REG_SZ,
                               std::string("http://evil.example/start\0", 26));
     },
     "HKCU -- Start Page", browserpage::IEPAGE_URL, "http://www.sentrova.com/", browserpage::IEPAGE_FIX},
    {"UrlPrefix", browserpage::PREFIX_CATEGORY, {{HKEY_LOCAL_MACHINE, kDefaultPrefix}},
     [] { testutil::SetRegValue(HKEY_LOCAL_MACHINE, kDefaultPrefix, NULL, REG_SZ, std::string("ftp://\0", 7)); },
     " Default Prefix : ftp://", 0, "", browserpage::PREFIX_FIX},
    {"UrlSearchHookForeign", browserpage::HOOK_CATEGORY, {{HKEY_CURRENT_USER, kSearchHooks}},
     [] { testutil::SetRegValue(HKEY_CURRENT_USER, kSearchHooks, kForeignHook, REG_SZ, std::string("\0", 1)); },
     kForeignHook, 0, "", browserpage::HOOK_FIX},
    {"UrlSearchHookMissing", browserpage::HOOK_CATEGORY, {{HKEY_CURRENT_USER, kSearchHooks}},
     [] { DeleteRegTree(HKEY_CURRENT_USER, kSearchHooks); }, "Default Url Search Hook Missing", 0, "",
     browserpage::HOOK_FIX},
    {"BHOToolbar", kBhoCategory, {{HKEY_LOCAL_MACHINE, kToolbars}},
     [] { testutil::SetRegValue(HKEY_LOCAL_MACHINE, kToolbars, kToolbar, REG_BINARY, std::string("\x01\x02", 2)); },
     std::string(38 - strlen(kToolbar), ' ') + kToolbar + " -- ", 0, "", kBhoDelete},
    {"ContextMenu", kMenuCategory, {{HKEY_CURRENT_USER, kMenuExt}},
     [] {
         // Written under kMenuEntry, below the guarded kMenuExt; 36 characters plus the NUL give
         // 37.
         testutil::SetRegValue(HKEY_CURRENT_USER, kMenuEntry, NULL, REG_SZ,
                               std::string("res://C:\\Tools\\norecord.dll/menu.htm\0", 37));
     },
     "&Sentrova NoRecord Entry : res://C:\\Tools\\norecord.dll/menu.htm", 0, "", kMenuDelete},
    {"FileAssociation", kFileAssociationCategory, {{HKEY_CLASSES_ROOT, kExeCommand}},
     [] {
         // The command text is 27 characters, 28 with the NUL.
         testutil::SetRegValue(HKEY_CLASSES_ROOT, kExeCommand, NULL, REG_SZ,
                               std::string("C:\\norecord\\spy.exe \"%1\" %*\0", 28));
     },
     "exefile", 0, "", kFileAssociationFix},
};

// The first list line that starts with `start`; empty when none does.
std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& start)
{
    // An empty start matches the first line; a line shorter than start compares unequal, since
    // compare clamps to the line's end and the lengths then differ.
    for (const std::string& line : lines)
        if (line.compare(0, start.size(), start) == 0)
            return line;
    return std::string();
}

class NotRecordedPageTest : public testing::TestWithParam<NotRecordedCase>
{
protected:
    // Guards are taken for registry places only, before the body seeds them; a file place gets no
    // guard and is deleted in TearDown instead.
    void SetUp() override
    {
        const NotRecordedCase& c = GetParam();
        for (const Place& place : c.places)
        {
            if (place.root)
                m_guards.emplace_back(new testutil::ScopedRegValues(place.root, place.path));
        }
    }
    void TearDown() override
    {
        for (const Place& place : GetParam().places)
        {
            if (!place.root)
                DeleteFileA(place.path.c_str());
        }
        // The menu entry is removed after every case, including those that never write it.
        DeleteRegTree(HKEY_CURRENT_USER, kMenuEntry);
    }

    // Members are destroyed in reverse order, so the registry guards go before the work folder.
    testutil::ScopedWorkDir m_work;
    std::vector<std::unique_ptr<testutil::ScopedRegValues>> m_guards;
};

TEST_P(NotRecordedPageTest, TheRepairIsNotMadeAndThePageSaysWhy)
{
    const NotRecordedCase& c = GetParam();
    // Seeding comes before the dumps, so before already holds the item the repair would change or
    // remove.
    c.seed();
    std::vector<std::string> before;
    for (const Place& place : c.places)
        before.push_back(Dump(place));

    browserpage::PageSession session;
    bool skipped = false;
    // The session sets skipped itself; when it is set the run's result is not asserted.
    bool opened = session.RunAndOpen(c.category, &skipped);
    if (skipped)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(opened);
    // The run is made: only now is the backup folder's place taken.
    testutil::WriteFileBytes("backup", "a file where the backup folder would be made");
    // The case's text may be only a line's start; the full line found is what gets selected and
    // later looked for again.
    const std::string line = LineStartingWith(session.Lines(), c.line);
    ASSERT_FALSE(line.empty()) << c.line;
    ASSERT_TRUE(session.Select(line));
    if (c.editId != 0)
        session.Type(c.editId, c.typed);

    // Exactly one box, in the same caption|text form as kNotRecorded.
    EXPECT_EQ(std::vector<std::string>{kNotRecorded}, session.Press(c.button, 1));
    // Using the whole selected line as the prefix checks that this same line is still listed.
    EXPECT_FALSE(LineStartingWith(session.Lines(), line).empty()) << "the line went although nothing changed";
    // Both the sheet and the program are closed before the dumps, and the program must exit with
    // 0.
    EXPECT_TRUE(session.Sheet().Close());
    EXPECT_EQ(0, session.Program().Close());
    // before was filled in the order of places, so index i pairs each dump with its own place.
    for (size_t i = 0; i < c.places.size(); ++i)
        EXPECT_EQ(before[i], Dump(c.places[i])) << c.places[i].path;
    // No undo journal may exist for the refused repair.
    EXPECT_TRUE(undotest::JournalNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, NotRecordedPageTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NotRecordedCase>& info) { return std::string(info.param.name); });

// A refusal on one page is told there and then: the next box, on another page of the same sheet,
// says that page's own text.
TEST(NotRecordedNotice, DoesNotOutliveThePressThatCausedIt)
{
    testutil::ScopedWorkDir work;
    testutil::ScopedRegValues run(HKEY_CURRENT_USER, kRun);
    testutil::ScopedRegValues main(HKEY_CURRENT_USER, kIEMain);
    // Seeds the same run value as the AutoRunValue case and the same start page as the IEPage
    // case.
    testutil::SetRegValue(HKEY_CURRENT_USER, kRun, "SentrovaNoRecord", REG_SZ, std::string("C:\\norecord\\run.exe\0", 20));
    testutil::SetRegValue(HKEY_CURRENT_USER, kIEMain, "Start Page", REG_SZ,
                          std::string("http://evil.example/start\0", 26));

    sheettest::Program program;
    sheettest::Sheet sheet{program};
    // Tabs follow this list's order: the autorun page is tab 0, the start-page page tab 1.
    sheettest::RunAndOpenOrSkip(program, sheet, {browserpage::AUTORUN_CATEGORY, browserpage::IEPAGE_CATEGORY});
    if (HasFatalFailure() || IsSkipped())
        return;
    testutil::WriteFileBytes("backup", "a file where the backup folder would be made");

    ASSERT_TRUE(sheet.SelectText(sheettest::PAGE_LIST, "C:\\norecord\\run.exe"));
    std::vector<testutil::AnsweredBox> boxes = sheet.Press(browserpage::AUTORUN_DELETE, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(kNotRecorded, boxes[0].caption + "|" + boxes[0].text);

    ASSERT_TRUE(sheet.SelectTab(1));
    ASSERT_TRUE(sheet.SelectText(sheettest::PAGE_LIST, "HKCU -- Start Page"));
    // No URL is typed here, unlike the IEPage case, so this page answers with its own text instead
    // of the refusal.
    boxes = sheet.Press(browserpage::IEPAGE_FIX, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt|You didn't change the page URL", boxes[0].caption + "|" + boxes[0].text);
    EXPECT_TRUE(sheet.Close());
    EXPECT_EQ(0, program.Close());
}
}
