// Online update through the real program's window against real HTTP servers on 127.0.0.1
// (tests/update_server.py): what the user is told for each served response, which files are
// left, and the library that start-up then installs and loads.
//
// The program is update_app.exe: the real program built to trust the tests' signing key too.
// The shipped Sentrova.exe trusts the makers' key only; the last tests check that it refuses
// what the test key signed.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "cleaner/ICustomizedCleaner.h"
#include "tests/testutil.h"
#include "tests/update_fixture.h"

using testutil::FileExists;
using testutil::ReadFileBytes;
using updatetest::Box;
using updatetest::BoxAnswerer;
using updatetest::Fixture;
using updatetest::Program;

namespace
{
const DWORD kUpdateTimeoutMs = 60000;
const char kUpdateApp[] = "update_app.exe";
const int kOnlineUpdate = 16385;

const char kNoNewVersion[] = "No new version found";
const char kQuestion[] = "Find a new reference file, Do you want to update?";
const char kSuccess[] = "Update Successfully! Please Reload it";
const char kNotSent[] =
    "The update server did not send the new reference file. Nothing was installed; Sentrova keeps its current "
    "reference file.";
const char kIncomplete[] =
    "The download of the new reference file was incomplete. Nothing was installed; Sentrova keeps its current "
    "reference file.";
const char kNotSigned[] =
    "The new reference file is not signed by the makers of Sentrova. It was not installed; Sentrova keeps its "
    "current reference file.";
const char kBadSignature[] =
    "The signature of the new reference file is not valid: the file was altered or signed by someone else. It was "
    "not installed; Sentrova keeps its current reference file.";
const char kNotNewer[] =
    "The reference file on the update server is not newer than the one in use. It was not installed; Sentrova "
    "keeps its current reference file.";
const char kSignatureIncomplete[] =
    "The download of the signature file of the new reference file was incomplete. Nothing was installed; "
    "Sentrova keeps its current reference file.";
const char kRejectedAtStart[] =
    "The downloaded reference file was not installed: its signature is not valid. Sentrova goes on with its "
    "current reference file.";
const char kPendingUnreadable[] =
    "The downloaded reference file was not installed: its version cannot be read. Sentrova goes on with its "
    "current reference file.";
const char kInstalledUnreadable[] =
    "The downloaded reference file was not installed: the version of the reference file in use cannot be read, "
    "so the download cannot be known to be newer. Sentrova goes on with its current reference file.";

// What start-up says of a pending library that is not newer than the installed one.
std::string NotNewerAtStart(const std::string& pending, const std::string& installed)
{
    return "The downloaded reference file was not installed: its version " + pending +
           " is not newer than the version " + installed +
           " of the reference file in use. Sentrova goes on with its current reference file.";
}

// A scratch folder holding the built library as the installed "sentrova.dll", registered as
// the reference component's server, with the update pointed at one case's server.
class UpdateFolder
{
public:
    UpdateFolder(const Fixture& fixture, const std::string& caseName)
        : m_installed(InstallLibrary()), m_server(m_dir.Path() + "\\sentrova.dll"),
          m_update(fixture.Server(caseName))
    {
    }
    const std::string& Installed() const { return m_installed; }
    std::string Path(const char* name) const { return m_dir.Path() + "\\" + name; }

private:
    std::string InstallLibrary()
    {
        std::string built = testutil::ReadFileBytes(testutil::BinDir() + "\\sentrova.dll");
        testutil::WriteFileBytes("sentrova.dll", built);
        return built;
    }

    testutil::ScopedWorkDir m_dir;
    std::string m_installed;
    updatetest::ScopedReferenceServer m_server;
    updatetest::ScopedUpdateServer m_update;
};

// Starts the program, presses Online Update, answers the question and collects every box until
// the last one; then closes the program.
std::vector<Box> PressOnlineUpdate(int answer, size_t expectedBoxes)
{
    Program program(kUpdateApp);
    EXPECT_TRUE(program.WaitForWindow()) << "the program did not show its window";
    BoxAnswerer answerer(program.Id(), answer);
    EXPECT_TRUE(program.PressHelpUpdateLink(kOnlineUpdate));
    EXPECT_TRUE(answerer.WaitForBoxes(expectedBoxes, kUpdateTimeoutMs));
    // No further box comes once the last one has been answered and the window is closed.
    EXPECT_EQ(0, program.Close());
    return answerer.Boxes();
}

std::string LoadedVersion()
{
    return ReadFileBytes("loaded-version.txt");
}

void ExpectNothingPending()
{
    EXPECT_FALSE(FileExists("~update.dll"));
    EXPECT_FALSE(FileExists("~update.sig"));
    EXPECT_FALSE(FileExists("~update.part"));
}

class UpdateProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(m_fixture.Load(&why)) << why;
    }
    Fixture m_fixture;
};

struct RefusedCase
{
    const char* name;          // the server's case (tests/update_server.py)
    bool asked;                // the page offered a newer version: the question comes first
    const char* finalText;     // the last box
    const char* finalCaption;
};

const RefusedCase kRefusedCases[] = {
    // The version page decides that there is nothing to fetch.
    {"same", false, kNoNewVersion, "Update"},
    {"lower", false, kNoNewVersion, "Update"},
    {"no-tags", false, kNoNewVersion, "Update"},
    {"open-tag-only", false, kNoNewVersion, "Update"},
    {"page-error", false, kNoNewVersion, "Update"},
    {"page-chunked", false, kNoNewVersion, "Update"},
    {"page-4gb", false, kNoNewVersion, "Update"},
    {"page-negative", false, kNoNewVersion, "Update"},
    {"nothing-listening", false, kNoNewVersion, "Update"},
    // The page offers a newer version; what is downloaded fails.
    {"library-chunked", true, kNotSent, "Update"},
    {"library-404", true, kNotSent, "Update"},
    {"library-4gb", true, kNotSent, "Update"},
    {"library-truncated", true, kIncomplete, "Update"},
    {"signature-truncated", true, kSignatureIncomplete, "Update"},
    {"unsigned", true, kNotSigned, "Update"},
    {"other-file", true, kNotSigned, "Update"},
    {"other-key", true, kBadSignature, "Update"},
    {"altered", true, kBadSignature, "Update"},
    {"rollback", true, kNotNewer, "Update"},
};
}

TEST_F(UpdateProgram, EveryRefusedResponseIsReportedAndLeavesTheLibraryAndNoFiles)
{
    for (const RefusedCase& refused : kRefusedCases)
    {
        SCOPED_TRACE(refused.name);
        UpdateFolder folder(m_fixture, refused.name);
        std::vector<Box> boxes = PressOnlineUpdate(IDYES, refused.asked ? 2 : 1);
        ASSERT_EQ(refused.asked ? 2u : 1u, boxes.size());
        if (refused.asked)
        {
            EXPECT_EQ(kQuestion, boxes[0].text);
            EXPECT_EQ("Update", boxes[0].caption);
        }
        EXPECT_EQ(refused.finalText, boxes.back().text);
        EXPECT_EQ(refused.finalCaption, boxes.back().caption);
        EXPECT_TRUE(ReadFileBytes("sentrova.dll") == folder.Installed()) << "sentrova.dll changed";
        ExpectNothingPending();
    }
}

TEST_F(UpdateProgram, AnsweringNoDownloadsNothing)
{
    UpdateFolder folder(m_fixture, "newer");
    std::vector<Box> boxes = PressOnlineUpdate(IDNO, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(kQuestion, boxes[0].text);
    ExpectNothingPending();
}

TEST_F(UpdateProgram, SignedNewerLibraryIsInstalledAtTheNextStartAndLoaded)
{
    UpdateFolder folder(m_fixture, "newer");
    std::string newer = ReadFileBytes(m_fixture.File("newer.dll"));
    ASSERT_FALSE(newer.empty());

    std::vector<Box> boxes = PressOnlineUpdate(IDYES, 2);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(kQuestion, boxes[0].text);
    EXPECT_EQ(kSuccess, boxes[1].text);
    EXPECT_EQ("Success", boxes[1].caption);
    EXPECT_EQ(m_fixture.currentVersion, LoadedVersion()) << "the running program keeps its library";
    EXPECT_TRUE(ReadFileBytes("~update.dll") == newer);
    EXPECT_TRUE(ReadFileBytes("sentrova.dll") == folder.Installed());
    EXPECT_FALSE(FileExists("~update.part"));

    // The restarted program installs and loads the new library; the same server then has
    // nothing newer to offer.
    std::vector<Box> afterRestart = PressOnlineUpdate(IDYES, 1);
    EXPECT_EQ(m_fixture.newerVersion, LoadedVersion());
    EXPECT_TRUE(ReadFileBytes("sentrova.dll") == newer);
    ExpectNothingPending();
    ASSERT_EQ(1u, afterRestart.size());
    EXPECT_EQ(kNoNewVersion, afterRestart[0].text);
}

namespace
{
struct PendingCase
{
    const char* name;
    const char* library;      // fixture file put as "~update.dll" over the built library
    const char* signature;    // fixture file put as "~update.sig", or NULL for none
    const char* program;
    bool installed;
};

const PendingCase kPendingCases[] = {
    {"signed by the test key, test program", "newer.dll", "newer.dll.sig", kUpdateApp, true},
    {"signed by the test key, shipped program", "newer.dll", "newer.dll.sig", "Sentrova.exe", false},
    {"no signature", "newer.dll", NULL, kUpdateApp, false},
    {"signed by another key", "other.dll", "other.dll.sig", kUpdateApp, false},
    {"signature of another library", "older.dll", "newer.dll.sig", kUpdateApp, false},
    {"signature for another file name", "cleaner.dll", "cleaner.dll.sig", kUpdateApp, false},
};
}

// Start-up checks the pending library again before it replaces "sentrova.dll": it may have
// been put there, or changed, after the download.
TEST_F(UpdateProgram, StartUpInstallsAPendingLibraryOnlyWhenATrustedSignatureHolds)
{
    for (const PendingCase& pending : kPendingCases)
    {
        SCOPED_TRACE(pending.name);
        testutil::ScopedWorkDir dir;
        // A real library with its version resource: the pending ones are all newer than it.
        const std::string installed = ReadFileBytes(testutil::BinDir() + "\\sentrova.dll");
        testutil::WriteFileBytes("sentrova.dll", installed);
        std::string library = ReadFileBytes(m_fixture.File(pending.library));
        testutil::WriteFileBytes("~update.dll", library);
        if (pending.signature)
            testutil::WriteFileBytes("~update.sig", ReadFileBytes(m_fixture.File(pending.signature)));
        // Start-up ends at the customized cleaner, after the swap and before any window.
        testutil::ScopedBrokenRegistration broken(CLSID_CustomizedCleaner);
        ASSERT_TRUE(broken.WasRegistered());

        Program program(pending.program);
        ASSERT_TRUE(program.Started());
        BoxAnswerer answerer(program.Id(), IDNO);
        EXPECT_EQ(0, program.WaitForExit(kUpdateTimeoutMs));
        std::vector<Box> boxes = answerer.Boxes();
        ASSERT_EQ(pending.installed ? 1u : 2u, boxes.size());
        if (!pending.installed)
        {
            EXPECT_EQ(kRejectedAtStart, boxes[0].text);
            EXPECT_EQ("Update", boxes[0].caption);
        }
        EXPECT_EQ("Can't Initialize COM Object : CustomizedCleaner", boxes.back().text);
        EXPECT_TRUE(ReadFileBytes("sentrova.dll") == (pending.installed ? library : installed))
            << "sentrova.dll is not the library expected";
        ExpectNothingPending();
    }
}

namespace
{
// Every library is signed with the tests' key; only the versions differ. `installedFile` and
// `library` are fixture files, "built" the built library, "old library" a file without any
// version resource.
struct VersionCase
{
    const char* name;
    const char* installedFile;
    const char* library;
    const char* message;   // NULL: installed without a word; kNotNewerAtStart: the formatted refusal
    bool unattended;       // start-up of the unattended scan rather than of the window
};

const char kNotNewerAtStart[] = "not newer";

const VersionCase kVersionCases[] = {
    {"Lower", "built", "older.dll", kNotNewerAtStart, false},
    {"Equal", "built", "same.dll", kNotNewerAtStart, false},
    {"Higher", "built", "newer.dll", NULL, false},
    {"UnreadablePending", "built", "noversion.dll", kPendingUnreadable, false},
    {"UnreadableInstalledWithoutVersionResource", "old library", "newer.dll", kInstalledUnreadable, false},
    {"UnreadableInstalledNotDottedNumbers", "noversion.dll", "newer.dll", kInstalledUnreadable, false},
    {"LowerInTheUnattendedScan", "built", "older.dll", kNotNewerAtStart, true},
    {"HigherInTheUnattendedScan", "built", "newer.dll", NULL, true},
    {"UnreadableInstalledInTheUnattendedScan", "old library", "newer.dll", kInstalledUnreadable, true},
};

std::ostream& operator<<(std::ostream& out, const VersionCase& c)
{
    return out << c.name;
}

std::string SignatureOf(const std::string& library)
{
    return library + ".sig";
}

class PendingVersionTest : public UpdateProgram, public testing::WithParamInterface<VersionCase>
{
protected:
    std::string InstalledBytes(const std::string& file) const
    {
        if (file == "built")
            return ReadFileBytes(testutil::BinDir() + "\\sentrova.dll");
        if (file == "old library")
            return file;
        return ReadFileBytes(m_fixture.File(file));
    }
    std::string ExpectedText(const VersionCase& c) const
    {
        if (c.message != kNotNewerAtStart)
            return c.message ? c.message : "";
        const std::string& pending =
            std::string(c.library) == "same.dll" ? m_fixture.currentVersion : m_fixture.olderVersion;
        return NotNewerAtStart(pending, m_fixture.currentVersion);
    }
};

// The versions come from the files' own version resources, never from a library in memory: a
// pending library replaces only an older one, in the window's start-up and in the unattended
// scan's alike, and a refused one goes with its signature file.
TEST_P(PendingVersionTest, StartUpInstallsASignedLibraryOnlyOverAnOlderOne)
{
    const VersionCase& c = GetParam();
    testutil::ScopedWorkDir dir;
    const std::string installed = InstalledBytes(c.installedFile);
    testutil::WriteFileBytes("sentrova.dll", installed);
    const std::string library = ReadFileBytes(m_fixture.File(c.library));
    ASSERT_FALSE(library.empty());
    testutil::WriteFileBytes("~update.dll", library);
    testutil::WriteFileBytes("~update.sig", ReadFileBytes(m_fixture.File(SignatureOf(c.library))));
    const std::string expected = ExpectedText(c);

    if (c.unattended)
    {
        Program program(kUpdateApp, " /scan /out scan");
        ASSERT_TRUE(program.Started());
        BoxAnswerer answerer(program.Id(), IDNO);
        int exitCode = program.WaitForExit(240000);
        EXPECT_TRUE(exitCode == 0 || exitCode == 1) << exitCode;
        EXPECT_TRUE(answerer.Boxes().empty()) << "the unattended scan showed a box";
        std::string log = ReadFileBytes("scan\\overall.log");
        ASSERT_FALSE(log.empty());
        if (expected.empty())
            EXPECT_EQ(std::string::npos, log.find("reference file was not installed")) << log;
        else
            EXPECT_NE(std::string::npos, log.find("Note :" + expected + "\r\n")) << expected;
    }
    else
    {
        // Start-up ends at the customized cleaner, after the swap and before any window.
        testutil::ScopedBrokenRegistration broken(CLSID_CustomizedCleaner);
        ASSERT_TRUE(broken.WasRegistered());
        Program program(kUpdateApp);
        ASSERT_TRUE(program.Started());
        BoxAnswerer answerer(program.Id(), IDNO);
        EXPECT_EQ(0, program.WaitForExit(kUpdateTimeoutMs));
        std::vector<Box> boxes = answerer.Boxes();
        ASSERT_EQ(expected.empty() ? 1u : 2u, boxes.size());
        if (!expected.empty())
        {
            EXPECT_EQ(expected, boxes[0].text);
            EXPECT_EQ("Update", boxes[0].caption);
        }
        EXPECT_EQ("Can't Initialize COM Object : CustomizedCleaner", boxes.back().text);
    }
    EXPECT_TRUE(ReadFileBytes("sentrova.dll") == (expected.empty() ? library : installed))
        << "sentrova.dll is not the library expected";
    ExpectNothingPending();
}

INSTANTIATE_TEST_SUITE_P(Versions, PendingVersionTest, testing::ValuesIn(kVersionCases),
                         [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });
}
