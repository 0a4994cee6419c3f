/*
 * Tests the scanner that lists Internet Explorer toolbar buttons and context-menu entries. Each
 * test runs in a scratch directory from the fixture and plants subkeys with exttest::ScopedRegKey,
 * buttons under kIEExtensionsKey in HKLM and menu entries under kIEMenuExtKey in HKCU. It then
 * calls ScanToolbarButtonsAndMenus through RunScanner and compares the result file
 * ietoolbarbutton.tmp and the log section it appended with exact expected text.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "scan/toolbarbutton_scanner.h"
#include "tests/ext_testutil.h"
#include "tests/testutil.h"

namespace
{
using exttest::Banner;
using exttest::ScopedRegKey;
using testutil::RunScanner;
using testutil::ScannerOutput;

// Subkey names for the planted buttons; the expected output lists them in this order.
const char kButton[] = "{E7C00001-0000-4000-8000-00000000C001}";
const char kMenuOnly[] = "{E7C00002-0000-4000-8000-00000000C002}";
const char kLongText[] = "{E7C00003-0000-4000-8000-00000000C003}";

// The log block for one button: three labelled lines and an empty line, e.g. ("X", "", "run.exe")
// gives "Toolbar Button  :X", "Button Text     :", "Execute Path    :run.exe", then an empty line.
std::string ButtonBlock(const std::string& name, const std::string& text, const std::string& command)
{
    return "Toolbar Button  :" + name + "\r\n" + "Button Text     :" + text + "\r\n" +
           "Execute Path    :" + command + "\r\n\r\n";
}

// Unlike ButtonBlock, no empty line follows a menu entry's two lines.
std::string MenuBlock(const std::string& name, const std::string& url)
{
    return "Context Menu    :" + name + "\r\n" + "URL             :" + url + "\r\n";
}

std::string ExtensionKey(const char* name)
{
    return std::string(kIEExtensionsKey) + "\\" + name;
}

// Each test gets its own current directory, where RunScanner finds the scanner's result file.
class ToolbarButtonScanner : public ::testing::Test
{
protected:
    testutil::ScopedWorkDir m_dir;
};

TEST_F(ToolbarButtonScanner, ListsButtonsThenMenuEntriesWithoutVerdicts)
{
    ScopedRegKey button(HKEY_LOCAL_MACHINE, ExtensionKey(kButton));
    button.SetString("ButtonText", "Research");
    button.SetString("Exec", "C:\\Tools\\research.exe");
    ScopedRegKey menuOnly(HKEY_LOCAL_MACHINE, ExtensionKey(kMenuOnly));   // adds only a menu item
    menuOnly.SetString("Exec", "C:\\Tools\\menu.exe");
    ScopedRegKey longText(HKEY_LOCAL_MACHINE, ExtensionKey(kLongText));
    longText.SetString("ButtonText", std::string(100, 't'));   // does not fit its 100 bytes
    longText.SetString("Exec", "run.exe");
    ScopedRegKey menu(HKEY_CURRENT_USER, std::string(kIEMenuExtKey) + "\\&Download with Tool");
    // The NULL name sets the key's default value, which the result shows as the entry's URL.
    menu.SetString(NULL, "file://C:\\Tools\\download.htm");
    // No value at all: the entry is still listed, with an empty URL ("01=E&xport=").
    ScopedRegKey noUrl(HKEY_CURRENT_USER, std::string(kIEMenuExtKey) + "\\E&xport");

    ScannerOutput out = RunScanner(ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp");

    // The scanner only lists and gives no verdicts, so nothing is counted.
    EXPECT_EQ(0, out.found);
    // Buttons come out as "00=name=text=command" before menu entries as "01=name=url"; a missing
    // or oversized text leaves its field empty.
    EXPECT_EQ(std::string("00=") + kButton + "=Research=C:\\Tools\\research.exe\r\n" +   //
                  "00=" + kMenuOnly + "==C:\\Tools\\menu.exe\r\n" +                     //
                  "00=" + kLongText + "==run.exe\r\n" +                                 //
                  "01=&Download with Tool=file://C:\\Tools\\download.htm\r\n" +           //
                  "01=E&xport=\r\n",
              out.result);
    EXPECT_EQ(Banner("All IE Toolbar Button & Context Menu") +
                  ButtonBlock(kButton, "Research", "C:\\Tools\\research.exe") +
                  ButtonBlock(kMenuOnly, "", "C:\\Tools\\menu.exe") + ButtonBlock(kLongText, "", "run.exe") +
                  MenuBlock("&Download with Tool", "file://C:\\Tools\\download.htm") + MenuBlock("E&xport", ""),
              out.log);
}

TEST_F(ToolbarButtonScanner, OverlongSubkeyNameDoesNotHideLaterButtons)
{
    // A 122-character subkey name comes before kButton when enumerated; it must be skipped, not
    // end the walk.
    ScopedRegKey first(HKEY_LOCAL_MACHINE, ExtensionKey(("{" + std::string(120, 'A') + "}").c_str()));
    ScopedRegKey button(HKEY_LOCAL_MACHINE, ExtensionKey(kButton));
    button.SetString("ButtonText", "B");

    ScannerOutput out = RunScanner(ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp");

    // kButton has no Exec value, so its command field is empty.
    EXPECT_EQ(std::string("00=") + kButton + "=B=\r\n", out.result);
}

TEST_F(ToolbarButtonScanner, NoKeysGiveAnEmptyFileAndTheBannerOnly)
{
    HKEY probe;
    // Both keys must be absent, or the test would not show what an empty machine gives.
    ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIEExtensionsKey, 0, KEY_READ, &probe));
    ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kIEMenuExtKey, 0, KEY_READ, &probe));

    ScannerOutput out = RunScanner(ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp");

    EXPECT_EQ(0, out.found);
    // The result file is created even when nothing is written to it.
    EXPECT_TRUE(out.resultExists);
    EXPECT_EQ("", out.result);
    EXPECT_EQ(Banner("All IE Toolbar Button & Context Menu"), out.log);
}
}
