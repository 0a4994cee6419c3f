// The start-up and browser scanners inside a whole run, and what they do when their result file
// cannot be made.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/scan_driver.h"
#include "scan/autorun_scanner.h"
#include "scan/ierestriction_scanner.h"
#include "scan/iepage_scanner.h"
#include "scan/searchhook_scanner.h"
#include "scan/urlprefix_scanner.h"
#include "tests/null_scan_panel.h"
#include "tests/testutil.h"

namespace
{
struct BrowserStep
{
    int category;
    ScanFunction scan;
    const char* resultFile;
    const char* statusText;
};

const BrowserStep kBrowserSteps[] = {
    {4, ScanAutoRun, "autorun.tmp", "Scanning Auto-Run Programs"},
    {5, ScanIERestrictions, "ierestriction.tmp", "Scanning IE Restrictions"},
    {6, ScanIEPages, "iepage.tmp", "Scanning IE Pages"},
    {7, ScanUrlPrefixes, "ieurlprefix.tmp", "Scanning IE URL Prefixes"},
    {8, ScanUrlSearchHooks, "ieurlsearchhook.tmp", "Scanning IE URL Search Hook"},
};

// Ticks the five start-up and browser categories and records the status texts.
class BrowserPanel : public CNullScanPanel
{
public:
    void SetStatusText(const char* text) override { m_statuses.push_back(text); }
    BOOL IsCategoryTicked(int index) override { return index >= 4 && index <= 8; }

    std::vector<std::string> m_statuses;
};

const char kPolicy[] = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
const char kHooks[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
const char kDefaultPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix";
const char kStyles[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Styles";

std::string Sz(const std::string& text)
{
    return text + '\0';
}
}

TEST(BrowserScanners, WriteNothingWhenTheirResultFileCannotBeMade)
{
    for (const BrowserStep& step : kBrowserSteps)
    {
        SCOPED_TRACE(step.resultFile);
        testutil::ScopedWorkDir work;
        // A folder of the result file's name keeps the file from being created.
        ASSERT_TRUE(CreateDirectoryA(step.resultFile, NULL));
        testutil::ScannerOutput out = testutil::RunScanner(step.scan, step.resultFile);
        EXPECT_EQ(0, out.found);
        EXPECT_EQ("", out.log);
    }
}

// A whole run with the five categories ticked: each step stores its scanner's count in its own
// entry, and the log holds the five sections in step order, each exactly as the scanner writes it
// on its own.
TEST(BrowserScanners, RunInTheirStepsOfAWholeRun)
{
    testutil::ScopedWorkDir work;
    char windowsDir[MAX_PATH] = {0};
    GetWindowsDirectoryA(windowsDir, sizeof(windowsDir));
    testutil::ScopedFileRestore systemIni(std::string(windowsDir) + "\\system.ini");
    testutil::ScopedRegValues policy(HKEY_CURRENT_USER, kPolicy);
    testutil::ScopedRegValues hooks(HKEY_CURRENT_USER, kHooks);
    testutil::ScopedRegValues defaultPrefix(HKEY_LOCAL_MACHINE, kDefaultPrefix, {""});
    testutil::ScopedRegValues machineStyle(HKEY_LOCAL_MACHINE, kStyles, {"User Stylesheet"});
    testutil::ScopedRegValues userStyle(HKEY_CURRENT_USER, kStyles, {"User Stylesheet"});

    // Counts that tell the steps apart: 1 auto-run, 2 restrictions, 3 prefixes, 4 hooks.
    testutil::WriteFileBytes(std::string(windowsDir) + "\\system.ini", "[boot]\r\nshell=Explorer.exe other.exe\r\n");
    testutil::SetRegValue(HKEY_CURRENT_USER, kPolicy, "GeneralTab", REG_BINARY, std::string("\x01\0\0\0", 4));
    testutil::SetRegValue(HKEY_CURRENT_USER, kPolicy, "HomePage", REG_BINARY, std::string("\x01\0\0\0", 4));
    testutil::SetRegValue(HKEY_LOCAL_MACHINE, kDefaultPrefix, NULL, REG_SZ, Sz("gopher://"));
    testutil::SetRegValue(HKEY_LOCAL_MACHINE, kStyles, "User Stylesheet", REG_SZ, Sz("C:\\a\\default.css"));
    testutil::SetRegValue(HKEY_CURRENT_USER, kStyles, "User Stylesheet", REG_SZ, Sz("C:\\a\\my.css"));
    for (int i = 1; i <= 4; ++i)
    {
        std::string hook = "{B7E05C01-5EB1-4C2E-9A51-00000000010" + std::to_string(i) + "}";
        testutil::SetRegValue(HKEY_CURRENT_USER, kHooks, hook.c_str(), REG_SZ, Sz(""));
    }
    testutil::ScopedReference reference;

    BrowserPanel panel;
    {
        CScanDriver driver(&panel);
        driver.OnStartStop();
        for (int i = 0; i < 3000 && panel.m_bRunning; ++i)
            Sleep(10);
        ASSERT_EQ(0, panel.m_bRunning) << "the run did not end";
    }

    std::vector<std::string> runFiles;
    for (const BrowserStep& step : kBrowserSteps)
        runFiles.push_back(testutil::ReadFileBytes(step.resultFile));
    const std::string runLog = testutil::ReadFileBytes("overall.log");

    std::string sections;
    std::vector<std::string> expectedStatuses;
    for (size_t i = 0; i < sizeof(kBrowserSteps) / sizeof(kBrowserSteps[0]); ++i)
    {
        const BrowserStep& step = kBrowserSteps[i];
        SCOPED_TRACE(step.resultFile);
        testutil::ScannerOutput alone = testutil::RunScanner(step.scan, step.resultFile);
        EXPECT_EQ(alone.result, runFiles[i]);
        EXPECT_EQ(alone.found, g_nFound[step.category + 1]);
        sections += alone.log;
        expectedStatuses.push_back(step.statusText);
    }
    expectedStatuses.push_back("Scan Finished");
    EXPECT_EQ(expectedStatuses, panel.m_statuses);
    EXPECT_EQ(1, g_nFound[5]);
    EXPECT_EQ(2, g_nFound[6]);
    EXPECT_EQ(3, g_nFound[8]);
    EXPECT_EQ(4, g_nFound[9]);

    // The header, then the sections: the first banner follows the header's last line.
    size_t first = runLog.find("\r\n====================All Auto-Run Programs");
    ASSERT_NE(std::string::npos, first);
    ASSERT_GE(first, 63u);
    EXPECT_EQ("*************************************************************\r\n", runLog.substr(first - 63, 63));
    EXPECT_EQ(sections, runLog.substr(first));
}
