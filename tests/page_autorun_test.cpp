// The auto-run page of the real program, driven from outside after one real run over every kind
// of auto-run entry seeded into the prefix: the Run-type keys of the user and the machine, a
// shell service object and a shared task with their class registrations, a file in each start-up
// folder, WIN.INI and SYSTEM.INI lines. Each entry's fields are read from the page, Delete is
// pressed, and the registry and the files are read back. One machine key is made one the user
// may read but not change.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/browser_page_util.h"
#include "tests/testutil.h"

namespace
{
using browserpage::Describe;
using browserpage::Missing;
using browserpage::ReadStored;
using browserpage::StoredValue;
using browserpage::Sz;

// Paths relative to HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE. The fixture seeds values under each
// one and reads them back after Delete.
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char kRunServices[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
const char kPolicyRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\policies\\Explorer\\Run";
const char kShellServices[] = "Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad";
const char kSharedTasks[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Class ids used as registry names. The shell service object stores this one as its data, and the
// shared task uses the next one as its value name.
const char kSsoClass[] = "{5E7E0A01-0000-4000-8000-000000000001}";
const char kTaskClass[] = "{5E7E0A01-0000-4000-8000-000000000002}";

// Each message box is given as caption, a bar, then text, in the form the cases compare with what
// Press returns.
const char kDeleted[] = "Success|Delete Successfully!";
const char kSysedit[] = "Prompt|Please use 'sysedit.exe' to delete it";

// One REG_SZ value written by SetUp: its hive, key path, value name and command text.
struct Seeded
{
    HKEY root;
    const char* path;
    const char* name;
    const char* data;
};

// SetUp writes every row with a terminating NUL added to the data. The shared task row is the
// other way round from the shell service row: its value name is the class id and its data is the
// task's display name. The page's Name and Value fields show it the same way.
const Seeded kSeeded[] = {
    {HKEY_CURRENT_USER, kRun, "SentrovaRunUser", "C:\\Tools\\user.exe"},
    {HKEY_CURRENT_USER, kRunOnce, "SentrovaRunOnceUser", "C:\\Tools\\once-user.exe"},
    {HKEY_CURRENT_USER, kRunServices, "SentrovaServicesUser", "C:\\Tools\\services-user.exe"},
    {HKEY_LOCAL_MACHINE, kRun, "SentrovaRunMachine", "C:\\Tools\\machine.exe"},
    {HKEY_LOCAL_MACHINE, kRunOnce, "SentrovaRunOnceMachine", "C:\\Tools\\once-machine.exe"},
    {HKEY_LOCAL_MACHINE, kRunServices, "SentrovaServicesMachine", "C:\\Tools\\services-machine.exe"},
    {HKEY_CURRENT_USER, kPolicyRun, "SentrovaPolicyUser", "C:\\Tools\\policy-user.exe"},
    {HKEY_LOCAL_MACHINE, kPolicyRun, "SentrovaPolicyMachine", "C:\\Tools\\policy-machine.exe"},
    // Flagged by the rules below; its command holds "=", so the line has one "=" more than its
    // layout: the page cuts the command there and the rest becomes the description.
    {HKEY_CURRENT_USER, kRun, "SentrovaEvilRun", "C:\\Evil\\evil.exe /mode=quiet"},
    // A name holding "=" beside a value named like its first part: Delete must take the one listed.
    {HKEY_CURRENT_USER, kRun, "Sentrova=Odd", "C:\\Tools\\odd.exe"},
    {HKEY_CURRENT_USER, kRun, "Sentrova", "C:\\Tools\\keep.exe"},
    {HKEY_LOCAL_MACHINE, kShellServices, "SentrovaSso", kSsoClass},
    {HKEY_LOCAL_MACHINE, kSharedTasks, kTaskClass, "Sentrova Test Task"},
};

// Builds the HKEY_CLASSES_ROOT path whose default value is a class's DLL, e.g.
// "CLSID\\{5E7E0A01-0000-4000-8000-000000000001}\\InprocServer32". The page shows that DLL as the
// link file.
std::string ClassServerKey(const char* classId)
{
    return std::string("CLSID\\") + classId + "\\InprocServer32";
}

// Reads one folder path from the Shell Folders key of the given hive. If the value is missing or
// not REG_SZ, the zeroed buffer is left as it is and "" is returned, which SetUp rejects.
std::string StartupFolder(HKEY root, const char* name)
{
    char folder[MAX_PATH] = {0};
    DWORD size = sizeof(folder);
    RegGetValueA(root, kShellFolders, name, RRF_RT_REG_SZ, NULL, folder, &size);
    return folder;
}

// Joins the Windows directory and a file name, e.g. "<windir>\\win.ini". The INI lines seeded
// there become listed entries.
std::string WindowsFile(const char* name)
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, sizeof(folder));
    return std::string(folder) + "\\" + name;
}

// Members are built in declaration order and destroyed in reverse, so m_session goes first, before
// the guards that hold the registry keys, class keys and INI files.
class AutoRunPageTest : public testing::Test
{
protected:
    // Two rule lines in the form kind, pattern, 1, name. The first flags run names matching
    // SentrovaEvil* as "Test Trojan". The second flags the shell service object with class
    // kSsoClass.
    AutoRunPageTest()
        : m_session({"autorunname | SentrovaEvil* | 1 | Test Trojan", std::string("sso | ") + kSsoClass + " | 1 | x"})
    {
    }

    // An ASSERT inside the loop ends SetUp at the first failing write, and the test body is then
    // not run.
    void SetUp() override
    {
        for (const Seeded& seeded : kSeeded)
            ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(seeded.root, seeded.path, seeded.name, REG_SZ,
                                                           std::string(seeded.data) + '\0'));
        // Both classes get an InprocServer32 DLL, so the shell service and shared task entries
        // have a link file to show.
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CLASSES_ROOT, ClassServerKey(kSsoClass), NULL, REG_SZ,
                                                       Sz("C:\\Tools\\sso.dll").data));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CLASSES_ROOT, ClassServerKey(kTaskClass), NULL, REG_SZ,
                                                       Sz("C:\\Tools\\task.dll").data));
        // Both start-up folders come from the registry rather than a fixed path. They must be
        // non-empty before files can be placed in them.
        m_userStartup = StartupFolder(HKEY_CURRENT_USER, "StartUp");
        m_commonStartup = StartupFolder(HKEY_LOCAL_MACHINE, "Common StartUp");
        ASSERT_NE("", m_userStartup);
        ASSERT_NE("", m_commonStartup);
        // CreateDirectoryA's result is ignored, because the folder may already exist.
        for (const std::string* folder : {&m_userStartup, &m_commonStartup})
            CreateDirectoryA(folder->c_str(), NULL);
        m_userFile = m_userStartup + "\\Sentrova Test.lnk";
        // This file name holds "=". The expected line keeps the whole name, unlike the registry
        // name "Sentrova=Odd", which the page splits.
        m_commonFile = m_commonStartup + "\\Sentrova=Second.lnk";
        testutil::WriteFileBytes(m_userFile, "link");
        testutil::WriteFileBytes(m_commonFile, "link");
        // The empty "load=" line and the "run=" line are both listed as Win.ini entries.
        testutil::WriteFileBytes(WindowsFile("win.ini"), "[windows]\r\nload=\r\nrun=C:\\Tools\\winini.exe\r\n");
        // A shell line naming a program after Explorer.exe. The test expects it flagged "Yes - "
        // and counted in the tab.
        testutil::WriteFileBytes(WindowsFile("system.ini"), "[boot]\r\nshell=Explorer.exe sentrova-shell.exe\r\n");
        // A machine key the user may read but not change.
        m_readOnly.reset(new browserpage::ScopedReadOnlyKey(HKEY_LOCAL_MACHINE, kRunServices));
        // The read-only machine key must really refuse changes, or the kept row for
        // services-machine would prove nothing.
        ASSERT_TRUE(m_readOnly->IsReadOnly());
    }

    // m_readOnly is released here, before the members' destructors run. The start-up files are
    // deleted by hand because no member guards them; deleting one already removed by the page just
    // fails quietly.
    void TearDown() override
    {
        m_readOnly.reset();
        DeleteFileA(m_userFile.c_str());
        DeleteFileA(m_commonFile.c_str());
    }

    testutil::ScopedWorkDir m_work;
    testutil::ScopedRegValues m_userRun{HKEY_CURRENT_USER, kRun};
    testutil::ScopedRegValues m_userRunOnce{HKEY_CURRENT_USER, kRunOnce};
    testutil::ScopedRegValues m_userServices{HKEY_CURRENT_USER, kRunServices};
    testutil::ScopedRegValues m_machineRun{HKEY_LOCAL_MACHINE, kRun};
    testutil::ScopedRegValues m_machineRunOnce{HKEY_LOCAL_MACHINE, kRunOnce};
    testutil::ScopedRegValues m_machineServices{HKEY_LOCAL_MACHINE, kRunServices};
    testutil::ScopedRegValues m_userPolicy{HKEY_CURRENT_USER, kPolicyRun};
    testutil::ScopedRegValues m_machinePolicy{HKEY_LOCAL_MACHINE, kPolicyRun};
    testutil::ScopedRegValues m_shellServices{HKEY_LOCAL_MACHINE, kShellServices};
    testutil::ScopedRegValues m_sharedTasks{HKEY_LOCAL_MACHINE, kSharedTasks};
    testutil::ScopedRegKeyDeleter m_ssoClass{HKEY_CLASSES_ROOT, std::string("CLSID\\") + kSsoClass};
    testutil::ScopedRegKeyDeleter m_taskClass{HKEY_CLASSES_ROOT, std::string("CLSID\\") + kTaskClass};
    testutil::ScopedFileRestore m_winIni{WindowsFile("win.ini")};
    testutil::ScopedFileRestore m_systemIni{WindowsFile("system.ini")};
    // Held by pointer so it can be made in SetUp, after all the values have been written, and
    // dropped first in TearDown.
    std::unique_ptr<browserpage::ScopedReadOnlyKey> m_readOnly;
    // Filled in SetUp from the Shell Folders lookups.
    std::string m_userStartup, m_commonStartup, m_userFile, m_commonFile;
    browserpage::PageSession m_session;
};

TEST_F(AutoRunPageTest, ShowsEveryKindAndDeletesWhatItMay)
{
    // RunAndOpen sets skipped when the run cannot happen; GTEST_SKIP then returns from the test.
    bool skipped = false;
    bool opened = m_session.RunAndOpen(browserpage::AUTORUN_CATEGORY, &skipped);
    if (skipped)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(opened);
    // The two flagged registry entries and the long shell line.
    EXPECT_EQ(std::vector<std::string>{"Auto-Run (3)"}, m_session.Sheet().TabTexts());

    // Prefixes for the full key text. The policy, shell service and shared task keys are expected
    // in a shortened form with "...".
    const std::string hklm = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    const std::string hkcu = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\";
    // One row per listed entry. It holds the line to select, the seven fields expected, the boxes
    // Delete shows, and where to look afterwards. If root is NULL (INI and start folder rows),
    // there is no registry check. If kept is true, the line and value must survive. Worked
    // example: the evil data "C:\\Evil\\evil.exe /mode=quiet" is cut at its "=", so the value
    // shows "C:\\Evil\\evil.exe /mode" and "quiet" joins the rule's name as "quiet=Test Trojan".
    // The name "Sentrova=Odd" shows as name "Sentrova" with "Odd=" put before its data.
    const struct
    {
        std::string line;         // the list text
        const char* keyLabel;
        const char* type;
        std::string key;
        const char* name;
        const char* value;
        std::string linkFile;
        const char* malicious;
        std::vector<std::string> boxes;   // what Delete shows
        HKEY root;                        // the value Delete removes (or keeps: `kept`)
        const char* path;
        const char* valueName;
        bool kept;
    } cases[] = {
        {"C:\\Tools\\user.exe", "Registry Key :", "Registry Value", hkcu + "Run", "SentrovaRunUser",
         "C:\\Tools\\user.exe", "", "Not sure", {kDeleted}, HKEY_CURRENT_USER, kRun, "SentrovaRunUser", false},
        {"C:\\Tools\\once-user.exe", "Registry Key :", "Registry Value", hkcu + "RunOnce", "SentrovaRunOnceUser",
         "C:\\Tools\\once-user.exe", "", "Not sure", {kDeleted}, HKEY_CURRENT_USER, kRunOnce, "SentrovaRunOnceUser",
         false},
        {"C:\\Tools\\services-user.exe", "Registry Key :", "Registry Value", hkcu + "RunServices",
         "SentrovaServicesUser", "C:\\Tools\\services-user.exe", "", "Not sure", {kDeleted}, HKEY_CURRENT_USER,
         kRunServices, "SentrovaServicesUser", false},
        {"C:\\Tools\\machine.exe", "Registry Key :", "Registry Value", hklm + "Run", "SentrovaRunMachine",
         "C:\\Tools\\machine.exe", "", "Not sure", {kDeleted}, HKEY_LOCAL_MACHINE, kRun, "SentrovaRunMachine", false},
        {"C:\\Tools\\once-machine.exe", "Registry Key :", "Registry Value", hklm + "RunOnce", "SentrovaRunOnceMachine",
         "C:\\Tools\\once-machine.exe", "", "Not sure", {kDeleted}, HKEY_LOCAL_MACHINE, kRunOnce,
         "SentrovaRunOnceMachine", false},
        // The key the user may not change: nothing said, nothing changed.
        {"C:\\Tools\\services-machine.exe", "Registry Key :", "Registry Value", hklm + "RunServices",
         "SentrovaServicesMachine", "C:\\Tools\\services-machine.exe", "", "Not sure", {}, HKEY_LOCAL_MACHINE,
         kRunServices, "SentrovaServicesMachine", true},
        {"C:\\Tools\\policy-user.exe", "Registry Key :", "Registry Value", "HKCU\\Software\\Microsoft\\...\\Run",
         "SentrovaPolicyUser", "C:\\Tools\\policy-user.exe", "", "Not sure", {kDeleted}, HKEY_CURRENT_USER, kPolicyRun,
         "SentrovaPolicyUser", false},
        {"C:\\Tools\\policy-machine.exe", "Registry Key :", "Registry Value", "HKLM\\Software\\Microsoft\\...\\Run",
         "SentrovaPolicyMachine", "C:\\Tools\\policy-machine.exe", "", "Not sure", {kDeleted}, HKEY_LOCAL_MACHINE,
         kPolicyRun, "SentrovaPolicyMachine", false},
        {"C:\\Evil\\evil.exe /mode", "Registry Key :", "Registry Value", hkcu + "Run", "SentrovaEvilRun",
         "C:\\Evil\\evil.exe /mode", "", "Yes - quiet=Test Trojan", {kDeleted}, HKEY_CURRENT_USER, kRun,
         "SentrovaEvilRun", false},
        {"Odd=C:\\Tools\\odd.exe", "Registry Key :", "Registry Value", hkcu + "Run", "Sentrova",
         "Odd=C:\\Tools\\odd.exe", "", "Not sure", {kDeleted}, HKEY_CURRENT_USER, kRun, "Sentrova=Odd", false},
        {kSsoClass, "Registry Key :", "Registry Value", "HKLM\\Software\\Microsoft\\...\\ShellServiceObjectDelayLoad",
         "SentrovaSso", kSsoClass, "C:\\Tools\\sso.dll", "Yes - ", {kDeleted}, HKEY_LOCAL_MACHINE, kShellServices,
         "SentrovaSso", false},
        {"Sentrova Test Task", "Registry Key :", "Registry Value", "HKLM\\Software\\Microsoft\\...\\SharedTaskSchedule",
         kTaskClass, "Sentrova Test Task", "C:\\Tools\\task.dll", "Not sure", {kDeleted}, HKEY_LOCAL_MACHINE,
         kSharedTasks, kTaskClass, false},
        {"run=C:\\Tools\\winini.exe", "Line Content :", "INI File", "run=C:\\Tools\\winini.exe", "", "", "Win.ini",
         "Not sure", {kSysedit}, NULL, NULL, NULL, true},
        {"load=", "Line Content :", "INI File", "load=", "", "", "Win.ini", "Not sure", {kSysedit}, NULL, NULL, NULL,
         true},
        {"shell=Explorer.exe sentrova-shell.exe", "Line Content :", "INI File", "shell=Explorer.exe sentrova-shell.exe",
         "", "", "System.ini", "Yes - ", {kSysedit}, NULL, NULL, NULL, true},
        {"Sentrova Test.lnk", "StartFolder Path:", "Start Folder", m_userStartup, "", "", "Sentrova Test.lnk",
         "Not sure", {"Success|Delete Sentrova Test.lnk from start group successfully."}, NULL, NULL, NULL, false},
        {"Sentrova=Second.lnk", "StartFolder Path:", "Start Folder", m_commonStartup, "", "", "Sentrova=Second.lnk",
         "Not sure", {"Success|Delete Sentrova=Second.lnk from start group successfully."}, NULL, NULL, NULL, false},
    };

    // Seventeen case rows plus the unlisted "Sentrova" value gives 18 lines.
    std::vector<std::string> lines = m_session.Lines();
    // The empty lines after the INI entries are not listed; nothing else was seeded.
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]) + 1, lines.size());   // and "C:\Tools\keep.exe"
    // Snapshot taken before any Delete, so the INI rows can be shown to leave win.ini byte for
    // byte.
    const std::string winIni = testutil::ReadFileBytes(WindowsFile("win.ini"));
    // The rows run in order on one list. Each removal shrinks it, so the before and after counts
    // are taken per row.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(m_session.Select(c.line));
        EXPECT_EQ(c.keyLabel, m_session.Field(browserpage::AUTORUN_KEY_LABEL));
        EXPECT_EQ(c.type, m_session.Field(browserpage::AUTORUN_TYPE));
        EXPECT_EQ(c.key, m_session.Field(browserpage::AUTORUN_KEY));
        EXPECT_EQ(c.name, m_session.Field(browserpage::AUTORUN_NAME));
        EXPECT_EQ(c.value, m_session.Field(browserpage::AUTORUN_VALUE));
        EXPECT_EQ(c.linkFile, m_session.Field(browserpage::AUTORUN_LINK_FILE));
        EXPECT_EQ(c.malicious, m_session.Field(browserpage::AUTORUN_MALICIOUS));

        // Counted just before Delete, so a kept row expects the same size and any other row
        // expects one fewer.
        size_t before = m_session.Lines().size();
        // Press is told how many boxes to expect. An empty vector means Delete must show nothing,
        // as for the read-only key.
        EXPECT_EQ(c.boxes, m_session.Press(browserpage::AUTORUN_DELETE, c.boxes.size()));
        EXPECT_EQ(c.kept ? before : before - 1, m_session.Lines().size());
        EXPECT_EQ(c.kept, m_session.Sheet().FindLine(sheettest::PAGE_LIST, c.line) >= 0);
        if (!c.kept)
        {
            // After a removal no line stays selected, so the list reports LB_ERR.
            EXPECT_EQ(LB_ERR, m_session.Sheet().SelectedLine(sheettest::PAGE_LIST));
        }
        if (c.root)
        {
            // Reads back the exact value name Delete was meant to touch. For the odd row that is
            // "Sentrova=Odd", not the listed "Sentrova".
            StoredValue stored = ReadStored(c.root, c.path, c.valueName);
            EXPECT_EQ(c.kept, !(stored == Missing())) << Describe(stored);
        }
        // The fields keep showing the entry after it went.
        EXPECT_EQ(c.value, m_session.Field(browserpage::AUTORUN_VALUE));
    }
    EXPECT_FALSE(testutil::FileExists(m_userFile));
    EXPECT_FALSE(testutil::FileExists(m_commonFile));
    EXPECT_EQ(winIni, testutil::ReadFileBytes(WindowsFile("win.ini")));
    // The value named like the odd one's first part, and the shared task's class registration, stay.
    EXPECT_EQ(Sz("C:\\Tools\\keep.exe"), ReadStored(HKEY_CURRENT_USER, kRun, "Sentrova"));
    // Deleting the shared task removes only its value; its class key under HKEY_CLASSES_ROOT is
    // still there.
    EXPECT_EQ(Sz("C:\\Tools\\task.dll"), ReadStored(HKEY_CLASSES_ROOT, ClassServerKey(kTaskClass), NULL));
    // What is left after the loop: the unlisted keep value, the read-only machine value and the
    // three INI lines.
    EXPECT_EQ(std::vector<std::string>({"C:\\Tools\\keep.exe", "C:\\Tools\\services-machine.exe", "load=",
                                        "run=C:\\Tools\\winini.exe", "shell=Explorer.exe sentrova-shell.exe"}),
              m_session.Lines());
    // The result file is not rewritten.
    EXPECT_NE(std::string::npos, testutil::ReadFileBytes("autorun.tmp").find("SentrovaRunUser"));
    EXPECT_TRUE(m_session.Sheet().Close());
}

// A hijacker's values in the Run key: each lists as one entry (its name and data escaped), the log
// has no line of his making, and Delete removes the value the entry shows, never another, and
// nothing when two values list alike.
TEST_F(AutoRunPageTest, HostileNamesAndDataListOneEntryEachAndDeleteTheValueShown)
{
    // Each hostile value is written into the user Run key, next to the values SetUp seeded there.
    const struct
    {
        const char* name;
        std::string data;   // the stored bytes
    } hostile[] = {
        {"SvBoundary", std::string("c:\\sv\\boundary.exe\r\n--#BOUNDARY#\r\ntext\r\n--#BOUNDARY#--") + '\0'},
        // A forged line naming the seeded "Sentrova" value, which must stay.
        {"SvForged\r\n0=CUR=Sentrova", std::string("C:\\Tools\\forged.exe\r\nSuspicious    :No") + '\0'},
        {"SvNul", std::string("C:\\Tools\\shown.exe\0hidden.exe\0", 30)},
        // Two values that list alike: which one an entry means cannot be told.
        {"SvTwin\r", std::string("C:\\Tools\\twin.exe") + '\0'},
        {"SvTwin<0D>", std::string("C:\\Tools\\twin.exe") + '\0'},
    };
    for (const auto& value : hostile)
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kRun, value.name, REG_SZ, value.data));

    bool skipped = false;
    bool opened = m_session.RunAndOpen(browserpage::AUTORUN_CATEGORY, &skipped);
    if (skipped)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(opened);

    // Each CR and LF in the data is shown as <0D><0A>, so the whole boundary text is a single list
    // line.
    const std::string boundary = "c:\\sv\\boundary.exe<0D><0A>--#BOUNDARY#<0D><0A>text<0D><0A>--#BOUNDARY#--";
    const struct
    {
        // For the forged row, the name splits at its first "=": the name field shows
        // "SvForged<0D><0A>0", and the line shows "CUR=Sentrova" joined by "=" to the escaped
        // data.
        std::string line;   // the list text: the data, or what follows the name's first "="
        const char* name;   // the name field
        std::vector<std::string> boxes;
        std::vector<const char*> gone;   // values Delete removes
        std::vector<const char*> kept;   // values that must stay
    } cases[] = {
        {boundary, "SvBoundary", {kDeleted}, {"SvBoundary"}, {}},
        {"CUR=Sentrova=C:\\Tools\\forged.exe<0D><0A>Suspicious    :No", "SvForged<0D><0A>0", {kDeleted},
         {"SvForged\r\n0=CUR=Sentrova"}, {"Sentrova"}},
        {"C:\\Tools\\shown.exe<00>hidden.exe", "SvNul", {kDeleted}, {"SvNul"}, {}},
        {"C:\\Tools\\twin.exe", "SvTwin<0D>", {}, {}, {"SvTwin\r", "SvTwin<0D>"}},
    };

    std::vector<std::string> lines = m_session.Lines();
    // None of the fragments carried inside names or data may appear as a list line of its own.
    for (const char* forged : {"text", "--#BOUNDARY#", "--#BOUNDARY#--", "Suspicious    :No", "hidden.exe"})
        EXPECT_EQ(0, std::count(lines.begin(), lines.end(), std::string(forged))) << forged;
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), boundary));
    // The two twins give two identical lines, and the page cannot tell them apart.
    EXPECT_EQ(2, std::count(lines.begin(), lines.end(), std::string("C:\\Tools\\twin.exe")));

    // The log holds each field on its own line: no line of it is the hijacker's text alone.
    const std::string log = testutil::ReadFileBytes("overall.log");
    // The boundary data sits on its one "Value" line, escaped and ending in CRLF.
    EXPECT_NE(std::string::npos, log.find("Value         :" + boundary + "\r\n"));
    EXPECT_EQ(std::string::npos, log.find("\r\n--#BOUNDARY#"));
    EXPECT_EQ(std::string::npos, log.find("\r\ntext\r\n"));
    EXPECT_EQ(std::string::npos, log.find("\r\n0=CUR=Sentrova"));
    // Walks each CR or LF in the log; each must be a CR directly followed by LF. Example: in
    // "a\r\nb" the hit is at 1, it passes, and the search goes on from 3, past the pair. A lone LF
    // fails the first check.
    for (size_t at = log.find_first_of("\r\n"); at != std::string::npos; at = log.find_first_of("\r\n", at + 2))
    {
        ASSERT_EQ('\r', log[at]) << "a bare line feed at " << at;
        ASSERT_EQ('\n', log[at + 1]) << "a bare carriage return at " << at;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(m_session.Select(c.line));
        EXPECT_EQ(c.name, m_session.Field(browserpage::AUTORUN_NAME));
        size_t before = m_session.Lines().size();
        EXPECT_EQ(c.boxes, m_session.Press(browserpage::AUTORUN_DELETE, c.boxes.size()));
        // A row that removes nothing keeps the line count. The others drop exactly one line.
        EXPECT_EQ(c.gone.empty() ? before : before - 1, m_session.Lines().size());
        for (const char* name : c.gone)
            EXPECT_EQ(Missing(), ReadStored(HKEY_CURRENT_USER, kRun, name)) << name;
        for (const char* name : c.kept)
            EXPECT_FALSE(ReadStored(HKEY_CURRENT_USER, kRun, name) == Missing()) << name;
    }
    // The forged name's "Sentrova" text did not make Delete remove the seeded value of that name.
    EXPECT_EQ(Sz("C:\\Tools\\keep.exe"), ReadStored(HKEY_CURRENT_USER, kRun, "Sentrova"));
    EXPECT_TRUE(m_session.Sheet().Close());
}
}
