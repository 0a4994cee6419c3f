// The six extension, hosts and file scanners together: what they do when their result file cannot
// be created, and a whole run of their steps through the scan driver.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/scan_driver.h"
#include "scan/activex_scanner.h"
#include "scan/bho_scanner.h"
#include "scan/fileassoc_scanner.h"
#include "scan/hosts_scanner.h"
#include "scan/keylogger_scanner.h"
#include "scan/toolbarbutton_scanner.h"
#include "tests/ext_testutil.h"
#include "tests/null_scan_panel.h"
#include "tests/testutil.h"

namespace
{
using exttest::Banner;
using exttest::ScopedClass;
using exttest::ScopedRegKey;
using testutil::RunScanner;
using testutil::ScannerOutput;

// Pairs a scanner's result file name with its scan function, so one loop can block and run each
// scanner in turn.
struct ScannerEntry
{
    const char* resultFile;
    ScanFunction scan;
};

// The six scanners in the scan driver's step order, the same order the whole-run test checks for
// their banners and files.
const ScannerEntry kScanners[] = {
    {"iebhotoolbar.tmp", ScanBhoAndToolbars},  {"ietoolbarbutton.tmp", ScanToolbarButtonsAndMenus},
    {"activex.tmp", ScanActiveX},              {"hosts.tmp", ScanHostsFile},
    {"keylogger.tmp", ScanKeyboardLoggers},    {"fa.tmp", ScanFileAssociations},
};

// A helper object class id that the reference marks as malicious, so the scanners have a flagged
// entry to find.
const char kFlaggedHelper[] = "{E7E00001-0000-4000-8000-00000000E001}";

TEST(ExtScanners, ResultFileThatCannotBeCreatedMeansNothingWritten)
{
    testutil::ScopedWorkDir dir;
    ScopedRegKey helper(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kFlaggedHelper);
    testutil::ScopedReference reference({std::string("helper | ") + kFlaggedHelper + " | 1 | Test"});
    testutil::MessageBoxAnswerer answerer;
    for (const ScannerEntry& s : kScanners)
    {
        SCOPED_TRACE(s.resultFile);
        ASSERT_TRUE(CreateDirectoryA(s.resultFile, NULL));   // a folder of that name blocks the file

        // With its result file blocked, each scanner must find nothing and write no log, whatever
        // the registry and reference hold.
        ScannerOutput out = RunScanner(s.scan, s.resultFile);

        EXPECT_EQ(0, out.found);
        EXPECT_EQ("", out.log);
        RemoveDirectoryA(s.resultFile);
    }
    // No scanner may show a message box when its file cannot be created, the keystroke prompt
    // included.
    EXPECT_TRUE(answerer.Boxes().empty());
}

// Ticks the extension, hosts and file categories (and the name server step between them) and
// records what the worker shows; read after the run has ended.
class ExtPanel : public CNullScanPanel
{
public:
    void SetStatusText(const char* text) override { m_statusTexts.push_back(text); }
    void SetCountText(const char* text) override { m_countText = text; }
    void SetProgressPos(int pos) override { m_progress = pos; }
    // Ticks categories 9 and up. These take in the six scanners here and the name server step
    // between the hosts and keyboard logger steps, as the expected status texts show.
    BOOL IsCategoryTicked(int index) override { return index >= 9; }

    std::vector<std::string> m_statusTexts;
    std::string m_countText;
    int m_progress = 0;
};

// The text of one section: from its banner up to the next banner (or the end of the log).
std::string Section(const std::string& log, const char* title)
{
    std::string banner = Banner(title);
    size_t start = log.find(banner);
    if (start == std::string::npos)
        return std::string();
    // The search starts past this banner, so the section ends where the next banner's separator
    // begins. The last section runs to the end of the log.
    size_t next = log.find("\r\n====================", start + banner.size());
    return log.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

TEST(ExtScanners, WholeRunThroughTheScanDriver)
{
    testutil::ScopedWorkDir dir;
    testutil::ScopedReference reference({std::string("helper | ") + kFlaggedHelper + " | 1 | Test"});
    ASSERT_TRUE(reference.Get() != NULL);
    ScopedRegKey helper(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kFlaggedHelper);
    // Gives the flagged helper an in-process server, which the BHO section reports as its DLL
    // path.
    ScopedClass server(kFlaggedHelper, "InprocServer32", "C:\\evil\\bho.dll");
    ScopedRegKey button(HKEY_LOCAL_MACHINE, std::string(kIEExtensionsKey) + "\\{E7E00002-0000-4000-8000-00000000E002}");
    button.SetString("ButtonText", "Go");
    // Saves the ActiveX cache value so it is put back when the test ends, before it is pointed at
    // the work directory's folder.
    testutil::ScopedRegValues cache(HKEY_LOCAL_MACHINE, kInternetSettingsKey, {kActiveXCacheValue});
    std::string folder = dir.Path() + "\\Downloaded Program Files";
    CreateDirectoryA(folder.c_str(), NULL);
    testutil::WriteFileBytes(folder + "\\ctl.inf", "clsid={E7E00003-0000-4000-8000-00000000E003}\r\n");
    testutil::SetRegValue(HKEY_LOCAL_MACHINE, kInternetSettingsKey, kActiveXCacheValue, REG_SZ, folder + '\0');
    // The hosts file is restored afterwards. Of its two entries, the hosts section logs the second
    // as malicious.
    testutil::ScopedFileRestore hosts(exttest::SystemHostsPath());
    testutil::WriteFileBytes(exttest::SystemHostsPath(), "127.0.0.1 localhost\r\n6.6.6.6 bank.example\r\n");
    testutil::MessageBoxAnswerer answerer;   // the keystroke prompt, answered with OK

    ExtPanel panel;
    {
        CScanDriver driver(&panel);
        // Starts the run on the driver's worker. The test then polls the panel's running flag for
        // up to 120 seconds before the driver is destroyed at the closing brace.
        driver.OnStartStop();
        for (DWORD start = GetTickCount(); panel.m_bRunning && GetTickCount() - start < 120000;)
            Sleep(50);
        ASSERT_EQ(0, panel.m_bRunning);
    }

    std::string log = testutil::ReadFileBytes("overall.log");
    const char* titles[] = {"All IE BHOs and Toolbars", "All IE Toolbar Button & Context Menu", "All Installed ActiveX",
                            "Hosts File", "Keyboard Logger && Suspicious Dll", "All File Associations"};
    // Starting from 0 with a strict less-than means each banner must come after the one before it.
    size_t previous = 0;
    for (const char* title : titles)
    {
        size_t at = log.find(Banner(title));
        ASSERT_NE(std::string::npos, at) << title;
        EXPECT_LT(previous, at) << title;   // in step order, after the header
        previous = at;
    }
    EXPECT_EQ(Banner("All IE BHOs and Toolbars") + "Type         :BHO\r\nCLSID        :" + kFlaggedHelper +
                  "\r\nDLL Path     :C:\\evil\\bho.dll\r\nMalicious    :Yes\r\n\r\n",
              Section(log, "All IE BHOs and Toolbars"));
    EXPECT_EQ(Banner("All IE Toolbar Button & Context Menu") +
                  "Toolbar Button  :{E7E00002-0000-4000-8000-00000000E002}\r\nButton Text     :Go\r\n"
                  "Execute Path    :\r\n\r\n",
              Section(log, "All IE Toolbar Button & Context Menu"));
    // The ActiveX entry comes only from the .inf file, so its DLL path is missing and its verdict
    // is unknown.
    EXPECT_EQ(Banner("All Installed ActiveX") +
                  "CLSID      :{E7E00003-0000-4000-8000-00000000E003}\r\nDll Path   :Doesn't exist\r\n"
                  "File Type  :INF - ctl.inf\r\nMalicious  :Unknown -- (null)\r\n\r\n",
              Section(log, "All Installed ActiveX"));
    EXPECT_EQ(Banner("Hosts File") +
                  "IP        :127.0.0.1\r\nDomain    :localhost\r\nMalicious :No\r\n\r\n"
                  "IP        :6.6.6.6\r\nDomain    :bank.example\r\nMalicious :Yes\r\n\r\n",
              Section(log, "Hosts File"));
    // The keyboard logger section holds just its banner in this setup.
    EXPECT_EQ(Banner("Keyboard Logger && Suspicious Dll"), Section(log, "Keyboard Logger && Suspicious Dll"));

    for (const char* file : {"iebhotoolbar.tmp", "ietoolbarbutton.tmp", "activex.tmp", "hosts.tmp", "keylogger.tmp",
                             "fa.tmp"})
        EXPECT_TRUE(testutil::FileExists(file)) << file;
    // Only slot 10 holds a count, the one flagged helper. Slots 11 to 15 stay 0, and the count
    // text below agrees with a total of 1.
    EXPECT_EQ(1, g_nFound[10]);
    EXPECT_EQ(0, g_nFound[11]);
    EXPECT_EQ(0, g_nFound[12]);
    EXPECT_EQ(0, g_nFound[13]);
    EXPECT_EQ(0, g_nFound[14]);
    EXPECT_EQ(0, g_nFound[15]);
    // Status texts arrive in step order, the name server step included, and end with the finishing
    // text.
    EXPECT_EQ((std::vector<std::string>{"Scanning IE BHOs and Toolbars", "Scanning IE Toolbar Button && Context Menu",
                                        "Scanning All Installed ActiveX", "Scanning Hosts File", "Scanning Name Server",
                                        "Scanning Keyboard Logger && Suspicious DLLs",
                                        "Scanning All File Associations", "Scan Finished"}),
              panel.m_statusTexts);
    EXPECT_EQ("1 Objects Found.", panel.m_countText);
    EXPECT_EQ(32, panel.m_progress);
    // The only box is the keystroke prompt, answered by the answerer during the keyboard logger
    // step.
    ASSERT_EQ(1u, answerer.Boxes().size());
    EXPECT_EQ(kKeystrokePromptCaption, answerer.Boxes()[0].caption);
}
}

namespace
{
class KeystrokeOnlyPanel : public CNullScanPanel
{
public:
    // Ticks category 14 alone, so the run goes straight to the step that raises the keystroke
    // prompt.
    BOOL IsCategoryTicked(int index) override { return index == 14; }
};

struct PromptSearch
{
    bool found;
};

// Always returns TRUE, so every top-level window is checked. Any window of this process with the
// prompt's caption sets the flag, whatever its class or visibility.
BOOL CALLBACK FindKeystrokePrompt(HWND window, LPARAM context)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char caption[128] = {0};
    GetWindowTextA(window, caption, sizeof(caption));
    if (processId == GetCurrentProcessId() && strcmp(caption, kKeystrokePromptCaption) == 0)
        reinterpret_cast<PromptSearch*>(context)->found = true;
    return TRUE;
}

bool KeystrokePromptShown()
{
    PromptSearch search = {false};
    EnumWindows(FindKeystrokePrompt, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
}

// Nobody at the keyboard: closing the program during the keystroke prompt must not hang it.
TEST(ExtScanners, ClosingDuringTheKeystrokePromptEndsTheRun)
{
    testutil::ScopedWorkDir dir;
    KeystrokeOnlyPanel panel;
    {
        CScanDriver driver(&panel);
        driver.OnStartStop();
        bool shown = false;
        // Polls every 20 ms for up to 30 seconds. No answerer is installed in this test, so the
        // prompt stays open.
        for (DWORD start = GetTickCount(); !shown && GetTickCount() - start < 30000; Sleep(20))
            shown = KeystrokePromptShown();
        ASSERT_TRUE(shown);
        // Stopping while the prompt is open must close the prompt and let the worker end.
        driver.StopAndWait();
    }
    EXPECT_EQ(0, panel.m_bRunning);
    // The prompt must be gone, and the keyboard logger step must still have written its banner and
    // its result file.
    EXPECT_FALSE(KeystrokePromptShown());
    EXPECT_NE(std::string::npos,
              testutil::ReadFileBytes("overall.log").find(Banner("Keyboard Logger && Suspicious Dll")));
    EXPECT_TRUE(testutil::FileExists("keylogger.tmp"));
}
