/*
 * Tests ScanBhoAndToolbars through RunScanner, using helper object subkeys, class server keys and
 * toolbar values created within each test. Each test checks the found count, the result text and
 * the log. In the expected result lines, the first digit is 1 for ids the log marks Malicious Yes,
 * and the second is 1 for toolbars. Registry keys are held by scoped objects, so each test's keys
 * are undone when it ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "scan/bho_scanner.h"
#include "tests/ext_testutil.h"
#include "tests/testutil.h"

namespace
{
using exttest::Banner;
using exttest::ScopedClass;
using exttest::ScopedRegKey;
using testutil::RunScanner;
using testutil::ScannerOutput;

// In the first test, the reference lists only the two Evil ids, and the scanner marks exactly
// those as malicious.
const char kEvilHelper[] = "{E7B00001-0000-4000-8000-00000000B001}";
const char kPlainHelper[] = "{E7B00002-0000-4000-8000-00000000B002}";
const char kEvilToolbar[] = "{E7B00003-0000-4000-8000-00000000B003}";
const char kPlainToolbar[] = "{E7B00004-0000-4000-8000-00000000B004}";

// Builds one expected log entry: labelled CRLF lines followed by a blank line, with Unknown for
// any id that is not flagged.
std::string Block(const char* type, const std::string& classId, const std::string& dllPath, bool malicious)
{
    return std::string("Type         :") + type + "\r\n" + "CLSID        :" + classId + "\r\n" +
           "DLL Path     :" + dllPath + "\r\n" + "Malicious    :" + (malicious ? "Yes" : "Unknown") + "\r\n\r\n";
}

ScannerOutput Scan()
{
    return RunScanner(ScanBhoAndToolbars, "iebhotoolbar.tmp");
}

class BhoScanner : public ::testing::Test
{
protected:
    testutil::ScopedWorkDir m_dir;
};

TEST_F(BhoScanner, ListsHelperObjectsThenToolbarsWithTheirServersAndVerdicts)
{
    testutil::ScopedReference reference({std::string("helper | ") + kEvilHelper + " | 1 | Test helper",
                                         std::string("helper | ") + kEvilToolbar + " | 1 | Test toolbar"});
    // Without a loaded reference there would be no verdicts to check, so the test stops here.
    ASSERT_TRUE(reference.Get() != NULL);
    // Names sort the same way they are created, whichever order the registry enumerates in.
    ScopedRegKey evilHelper(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kEvilHelper);
    ScopedRegKey plainHelper(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kPlainHelper);
    ScopedClass evilServer(kEvilHelper, "InprocServer32", "C:\\evil\\bho.dll");
    ScopedClass toolbarServer(kPlainToolbar, "InprocServer32", "C:\\Program Files\\Bar\\bar.dll");
    ScopedRegKey toolbars(HKEY_LOCAL_MACHINE, kIEToolbarKey);
    toolbars.SetBinary("ITBarLayout", std::string(300, 'x'));   // a setting, no "{"
    toolbars.SetString(kEvilToolbar, "");
    toolbars.SetString(kPlainToolbar, "");

    ScannerOutput out = Scan();

    // found is 2 because only the two referenced ids count, a helper and a toolbar.
    EXPECT_EQ(2, out.found);
    // Helpers come before toolbars. An id with no class key has an empty server in the result but
    // "Doesn't Exist" in the log.
    EXPECT_EQ(std::string("10=") + kEvilHelper + "=C:\\evil\\bho.dll\r\n" +   //
                  "00=" + kPlainHelper + "=\r\n" +                           //
                  "11=" + kEvilToolbar + "=\r\n" +                           //
                  "01=" + kPlainToolbar + "=C:\\Program Files\\Bar\\bar.dll\r\n",
              out.result);
    EXPECT_EQ(Banner("All IE BHOs and Toolbars") + Block("BHO", kEvilHelper, "C:\\evil\\bho.dll", true) +
                  Block("BHO", kPlainHelper, "Doesn't Exist", false) +
                  Block("Toolbar", kEvilToolbar, "Doesn't Exist", true) +
                  Block("Toolbar", kPlainToolbar, "C:\\Program Files\\Bar\\bar.dll", false),
              out.log);
}

// A server key without a default value opened: its path is empty but not "Doesn't Exist".
TEST_F(BhoScanner, ServerKeyWithoutPathLogsAnEmptyPath)
{
    ScopedRegKey helper(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kPlainHelper);
    ScopedRegKey server(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kPlainHelper + "\\InprocServer32");

    ScannerOutput out = Scan();

    // Only the missing default value is told apart from a missing key: the result and log both
    // carry an empty path.
    EXPECT_EQ(std::string("00=") + kPlainHelper + "=\r\n", out.result);
    EXPECT_EQ(Banner("All IE BHOs and Toolbars") + Block("BHO", kPlainHelper, "", false), out.log);
}

// Names too long for the 100-byte buffers are passed over without ending the walk. A toolbar whose
// value holds more than 260 bytes of data is listed itself (its data is never read), and so is
// everything after it.
TEST_F(BhoScanner, OverlongNamesAndDataDoNotHideLaterEntries)
{
    std::string longHelper = "{" + std::string(120, 'A') + "}";
    ScopedRegKey first(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + longHelper);
    ScopedRegKey second(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kPlainHelper);
    ScopedRegKey toolbars(HKEY_LOCAL_MACHINE, kIEToolbarKey);
    toolbars.SetString(("{" + std::string(120, 'B') + "}").c_str(), "");
    // The data is 600 characters, far over the 260 bytes named above.
    toolbars.SetString(kEvilToolbar, std::string(600, 'd'));
    toolbars.SetString(kPlainToolbar, "");

    ScannerOutput out = Scan();

    // Neither 120-character name appears, while the toolbar with long data is still listed with an
    // empty server.
    EXPECT_EQ(std::string("00=") + kPlainHelper + "=\r\n" + "01=" + kEvilToolbar + "=\r\n" + "01=" + kPlainToolbar +
                  "=\r\n",
              out.result);
}

TEST_F(BhoScanner, NoHelperObjectKeyListsToolbarsOnly)
{
    HKEY probe;
    // The test needs a machine without the helper object key; if the key exists, the assertion
    // stops the test.
    ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelperObjectsKey, 0, KEY_READ, &probe));
    ScopedRegKey toolbars(HKEY_LOCAL_MACHINE, kIEToolbarKey);
    toolbars.SetString(kPlainToolbar, "");

    ScannerOutput out = Scan();

    EXPECT_EQ(0, out.found);
    EXPECT_EQ(std::string("01=") + kPlainToolbar + "=\r\n", out.result);
}

TEST_F(BhoScanner, NeitherKeyGivesAnEmptyResultFile)
{
    // A stale result file must be replaced by an empty one, not left in place or deleted.
    testutil::WriteFileBytes("iebhotoolbar.tmp", "stale\r\n");

    ScannerOutput out = Scan();

    EXPECT_EQ(0, out.found);
    EXPECT_TRUE(out.resultExists);
    EXPECT_EQ("", out.result);
    // The banner is written even when neither key exists.
    EXPECT_EQ(Banner("All IE BHOs and Toolbars"), out.log);
}
}
