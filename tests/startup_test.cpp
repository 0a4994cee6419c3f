/*
 * Calls the start-up functions inside the test process. The checks cover command-line
 * classification, deletion of working files and backups, the pending-update swap, reading the
 * library's version and creating the COM components. Tests that touch files run in a
 * ScopedWorkDir, so relative names resolve to a fresh folder. Message boxes are caught by a
 * MessageBoxAnswerer and checked by caption and text. COM tests use ComScope, so the component
 * globals are released between tests.
 */
#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/startup.h"
#include "cleaner/ICustomizedCleaner.h"
#include "reference/IReference.h"
#include "tests/testutil.h"
#include "update/pending_update.h"

using testutil::FileExists;
using testutil::ReadFileBytes;
using testutil::WriteFileBytes;

TEST(Startup, MaintenanceOptionLooksOnlyAtTheArguments)
{
    // Passed as the program's own module path; the cases show an unquoted command line that starts
    // with it is skipped whole, blanks included, and compared without regard to case or a missing
    // ".exe".
    const char* const installed = "C:\\Program Files\\Anti-Spy\\Sentrova.exe";
    struct OptionCase
    {
        const char* commandLine;
        MaintenanceAction action;
    };
    // Only the arguments after the program path decide: none gives NONE, "-U" gives CLEAN even
    // with more letters after it, and any other dash argument (including "-u", "-X" or a lone "-")
    // gives QUIT. A dash inside a quoted path, even an unterminated one, is no option. The last
    // case is cut at its first blank, leaving "Files\Anti-Spy\Other.exe", whose "-Spy" makes QUIT.
    const OptionCase cases[] = {
        {"Sentrova.exe", MAINTENANCE_NONE},
        {"\"C:\\Program Files\\Anti-Spy\\Sentrova.exe\"", MAINTENANCE_NONE},
        {"C:\\Tools\\Anti-Spy\\Sentrova.exe", MAINTENANCE_NONE},
        {"\"C:\\Anti-Spy\\Sentrova.exe\" -U", MAINTENANCE_CLEAN},
        {"C:\\Anti-Spy\\Sentrova.exe -U", MAINTENANCE_CLEAN},
        {"Sentrova.exe -Ufoo", MAINTENANCE_CLEAN},
        {"Sentrova.exe -u", MAINTENANCE_QUIT},
        {"Sentrova.exe -X", MAINTENANCE_QUIT},
        {"Sentrova.exe -", MAINTENANCE_QUIT},
        {"Sentrova.exe   path-U", MAINTENANCE_CLEAN},
        {"\"C:\\a-U\\Sentrova.exe\"", MAINTENANCE_NONE},
        {"  \"unterminated-U", MAINTENANCE_NONE},
        // Unquoted with blanks, as an unquoted Run entry or CreateProcess with only an
        // application name passes it: the module's own path is skipped whole.
        {"C:\\Program Files\\Anti-Spy\\Sentrova.exe", MAINTENANCE_NONE},
        {"C:\\Program Files\\Anti-Spy\\Sentrova.exe -U", MAINTENANCE_CLEAN},
        {"c:\\program files\\anti-spy\\SENTROVA.EXE -x", MAINTENANCE_QUIT},
        {"C:\\Program Files\\Anti-Spy\\Sentrova", MAINTENANCE_NONE},
        {"C:\\Program Files\\Anti-Spy\\Sentrova -U", MAINTENANCE_CLEAN},
        {"Program Files\\Anti-Spy\\Sentrova.exe", MAINTENANCE_NONE},   // relative to the drive root
        {"Program Files\\Anti-Spy\\Sentrova.exe -U", MAINTENANCE_CLEAN},
        // Another program's path is cut at its first blank, as before.
        {"C:\\Program Files\\Anti-Spy\\Other.exe", MAINTENANCE_QUIT},
    };
    // The streamed command line names the failing case.
    for (const OptionCase& c : cases)
        EXPECT_EQ(c.action, ParseMaintenanceOption(c.commandLine, installed)) << c.commandLine;
}

// The one-argument form goes by this process's own module path; with no module path at all, the
// program path ends at its first blank.
TEST(Startup, MaintenanceOptionOfThisProcessUsesItsOwnModulePath)
{
    char modulePath[MAX_PATH] = {0};
    ASSERT_NE(0u, GetModuleFileNameA(NULL, modulePath, sizeof(modulePath)));
    // The test executable's own path carries no option, so NONE is expected.
    EXPECT_EQ(MAINTENANCE_NONE, ParseMaintenanceOption(modulePath));
    EXPECT_EQ(MAINTENANCE_CLEAN, ParseMaintenanceOption((std::string(modulePath) + " -U").c_str()));
    // A NULL module path falls back to cutting at the first blank: "-Spy" in the rest gives QUIT.
    EXPECT_EQ(MAINTENANCE_QUIT, ParseMaintenanceOption("C:\\Program Files\\Anti-Spy\\Other.exe", NULL));
}

TEST(Startup, MaintenanceDeletesWorkingFilesAndBackups)
{
    testutil::ScopedWorkDir dir;
    // All nineteen names must be deleted; the two files written next are outside the option's list
    // and must survive.
    const char* working[] = {"overall.log", "UserInfo.txt", "~update.dll", "process.tmp", "service.tmp",
                             "socket.tmp", "sharedresource.tmp", "LSP.tmp", "autorun.tmp", "ierestriction.tmp",
                             "iepage.tmp", "ieurlprefix.tmp", "ieurlsearchhook.tmp", "iebhotoolbar.tmp",
                             "ietoolbarbutton.tmp", "activex.tmp", "hosts.tmp", "keylogger.tmp", "fa.tmp"};
    for (const char* name : working)
        WriteFileBytes(name, "x");
    WriteFileBytes("ModuleList.tmp", "kept: not a working file of the option");
    WriteFileBytes("sentrova.dll", "kept");
    // In backup, only files ending in .svb go, in any letter case; other files, and a directory
    // named folder.svb with its contents, stay.
    CreateDirectoryA("backup", NULL);
    WriteFileBytes("backup\\2004-1-2-3-4-5.svb", "x");
    WriteFileBytes("backup\\OLD.SVB", "x");
    WriteFileBytes("backup\\notes.txt", "kept");
    CreateDirectoryA("backup\\folder.svb", NULL);
    WriteFileBytes("backup\\folder.svb\\inner.svb", "kept");

    DeleteWorkingFiles();

    for (const char* name : working)
        EXPECT_FALSE(FileExists(name)) << name;
    EXPECT_TRUE(FileExists("ModuleList.tmp"));
    EXPECT_TRUE(FileExists("sentrova.dll"));
    EXPECT_FALSE(FileExists("backup\\2004-1-2-3-4-5.svb"));
    EXPECT_FALSE(FileExists("backup\\OLD.SVB"));
    EXPECT_TRUE(FileExists("backup\\notes.txt"));
    EXPECT_TRUE(FileExists("backup\\folder.svb\\inner.svb"));

    // The backup pass must leave the current directory at the work folder, or later relative paths
    // would resolve elsewhere.
    char current[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof(current), current);
    EXPECT_STREQ(dir.Path().c_str(), current);
}

TEST(Startup, MaintenanceWithoutBackupFolderEndsQuietly)
{
    testutil::ScopedWorkDir dir;
    WriteFileBytes("process.tmp", "x");
    // A missing backup folder must not stop the working files being deleted or move the current
    // directory.
    DeleteWorkingFiles();
    EXPECT_FALSE(FileExists("process.tmp"));
    char current[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof(current), current);
    EXPECT_STREQ(dir.Path().c_str(), current);
}

// A signed download replaces the old library: tests/update_program_test.cpp, with the tests'
// signing key. Here the program's own key list, which trusts the makers' key only.
TEST(Startup, UnsignedDownloadIsDeletedAndTheOldLibraryKept)
{
    testutil::ScopedWorkDir dir;
    WriteFileBytes("sentrova.dll", "old library");
    WriteFileBytes("~update.dll", "new library");
    std::vector<testutil::AnsweredBox> boxes;
    {
        testutil::MessageBoxAnswerer answerer;
        // The program's key list does not trust the tests' key, so this download fails the
        // signature check: it is deleted and one Update box is shown.
        InstallDownloadedReference();
        boxes = answerer.Boxes();
    }
    EXPECT_EQ("old library", ReadFileBytes("sentrova.dll"));
    EXPECT_FALSE(FileExists("~update.dll"));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Update", boxes[0].caption);

    // Nothing pending: nothing changes, nothing is said.
    {
        testutil::MessageBoxAnswerer answerer;
        // The first call deleted ~update.dll, so this call finds nothing pending.
        InstallDownloadedReference();
        boxes = answerer.Boxes();
    }
    EXPECT_EQ("old library", ReadFileBytes("sentrova.dll"));
    EXPECT_TRUE(boxes.empty());
}

TEST(Startup, UnreadableDownloadIsLeftAlone)
{
    testutil::ScopedWorkDir dir;
    WriteFileBytes("sentrova.dll", "old library");
    WriteFileBytes("~update.dll", "new library");
    // Share mode 0 keeps the file open exclusively, so InstallDownloadedReference cannot read it
    // and must leave both files as they are.
    HANDLE holder = CreateFileA("~update.dll", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    InstallDownloadedReference();
    CloseHandle(holder);
    EXPECT_EQ("old library", ReadFileBytes("sentrova.dll"));
    EXPECT_EQ("new library", ReadFileBytes("~update.dll"));
}

namespace
{
// The version line of the definitions the built library was made from.
std::string BuiltDefinitionsVersion()
{
    std::string text = ReadFileBytes(std::string(SENTROVA_SOURCE_DIR) + "/refserver/definitions.txt");
    size_t at = text.find("\nversion=");
    if (at == std::string::npos)
        return std::string();
    // 9 is the length of "\nversion=". For "...\nversion=1.2\r\n" the result is "1.2". With no
    // line end after it, npos minus start takes the rest of the text.
    size_t start = at + 9;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}
}

// Read from the file named, in the current directory: the program's own folder, which also holds
// a "sentrova.dll" and is on the library search path, never answers for a missing one.
TEST(Startup, LibraryVersionIsReadFromTheFilesVersionResource)
{
    testutil::ScopedWorkDir dir;
    // The built library is copied into the work folder, so the version comes from this copy, not
    // the library beside the program.
    const std::string built = ReadFileBytes(testutil::BinDir() + "\\sentrova.dll");
    ASSERT_FALSE(built.empty());
    const std::string expected = BuiltDefinitionsVersion();
    ASSERT_FALSE(expected.empty());
    struct VersionCase
    {
        const char* name;
        std::string content;   // empty: no such file
        bool readable;
    };
    const VersionCase cases[] = {
        {"the built library", built, true},
        {"a file that is no library", "old library", false},
        {"no file at all", "", false},
    };
    for (const VersionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts with no file; the empty-content case leaves it absent.
        DeleteFileA("sentrova.dll");
        if (!c.content.empty())
            WriteFileBytes("sentrova.dll", c.content);
        char version[LIBRARY_VERSION_SIZE];
        // Filling with 'x' proves that a failing read still writes an empty string, since an empty
        // result is expected when the file is unreadable.
        memset(version, 'x', sizeof(version));
        EXPECT_EQ(c.readable ? TRUE : FALSE, ReadLibraryVersion("sentrova.dll", version, sizeof(version)));
        EXPECT_EQ(c.readable ? expected : std::string(), std::string(version));
    }
}

namespace
{
struct ComScope
{
    // Component interfaces are released before CoUninitialize, because COM pointers must be
    // released while COM is still initialized on the thread.
    ComScope() { CoInitialize(NULL); }
    ~ComScope()
    {
        // Clears g_pReference and g_pCleaner, so the next test's null checks start from nothing.
        ReleaseComponents();
        CoUninitialize();
    }
};
}

TEST(Startup, ComponentsAreCreatedWhenRegistered)
{
    ComScope com;
    testutil::MessageBoxAnswerer answerer;
    ASSERT_TRUE(CreateComponents());
    EXPECT_TRUE(g_pReference != NULL);
    EXPECT_TRUE(g_pCleaner != NULL);
    EXPECT_TRUE(answerer.Boxes().empty());
    // Starting at -1 shows that the call really wrote the count.
    LONG count = -1;
    g_pCleaner->GetCleanerCount("{00000000-0000-0000-0000-000000000000}", &count);
    EXPECT_EQ(0, count);
}

TEST(Startup, MissingReferenceComponentEndsStartUpWithItsMessage)
{
    ComScope com;
    testutil::ScopedBrokenRegistration broken(CLSID_SentrovaReference);
    // Asserts the class was registered before it was broken, so any failure comes from the test's
    // breakage.
    ASSERT_TRUE(broken.WasRegistered());
    testutil::MessageBoxAnswerer answerer;
    EXPECT_FALSE(CreateComponents());
    EXPECT_TRUE(g_pReference == NULL);
    // Creation stops at the first failure, so the cleaner is never attempted.
    EXPECT_TRUE(g_pCleaner == NULL);
    std::vector<testutil::AnsweredBox> boxes = answerer.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Can't Initialize COM Object", boxes[0].text);
    EXPECT_EQ("Error", boxes[0].caption);
}

TEST(Startup, MissingCleanerComponentEndsStartUpWithItsMessage)
{
    ComScope com;
    testutil::ScopedBrokenRegistration broken(CLSID_CustomizedCleaner);
    ASSERT_TRUE(broken.WasRegistered());
    testutil::MessageBoxAnswerer answerer;
    EXPECT_FALSE(CreateComponents());
    // The reference component stays created until the components are released at exit.
    EXPECT_TRUE(g_pReference != NULL);
    EXPECT_TRUE(g_pCleaner == NULL);
    std::vector<testutil::AnsweredBox> boxes = answerer.Boxes();
    ASSERT_EQ(1u, boxes.size());
    // The cleaner's failure message names the component after a colon, unlike the reference
    // component's message.
    EXPECT_EQ("Can't Initialize COM Object : CustomizedCleaner", boxes[0].text);
    EXPECT_EQ("Error", boxes[0].caption);
}
