/*
 * Runs the full system scan end to end through the scan driver, against a live helper process that
 * holds a listening TCP socket and a reference rule that flags that helper by name. The panel
 * subclass records every status text, the last count text and the last progress position the
 * worker sets, and reports only category indexes below four as ticked. After the run the test
 * reads each step's result file and the combined log. It checks that the section banners come in
 * order and that the per-step totals in g_nFound match lines counted in the result files.
 */
#include <winsock2.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/scan_driver.h"
#include "tests/null_scan_panel.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using systest::ChildProcess;
using systest::HelperPath;
using systest::SplitLines;

// A panel with the four system categories ticked; it records what the worker shows.
class SystemStepsPanel : public CNullScanPanel
{
public:
    // Every status text in the order the worker set it; the test compares the whole list against
    // the expected steps.
    std::vector<std::string> statuses;
    std::string countText;
    int progress = 0;

    void SetStatusText(const char* text) override { statuses.push_back(text); }
    void SetCountText(const char* text) override { countText = text; }
    void SetProgressPos(int pos) override { progress = pos; }
    // Indexes 0 to 3 report ticked and any higher index does not.
    BOOL IsCategoryTicked(int index) override { return index < 4; }
};

// Counts the lines of a result file that begin with prefix; compare with strlen(prefix) characters
// means a line shorter than the prefix never matches. E.g. "1=a\r\n2=b\r\n1=c" with "1=" gives 2.
int CountLinesStartingWith(const std::string& file, const char* prefix)
{
    int count = 0;
    for (const std::string& line : SplitLines(file))
        count += line.compare(0, strlen(prefix), prefix) == 0;
    return count;
}

// Counts lines whose first character is a digit from 1 to 9; lines starting with 0 or with a
// non-digit are not counted, and an empty line yields the terminating '\0' at index 0, so it is
// not counted either.
int CountFlaggedProviders(const std::string& lspFile)
{
    int count = 0;
    for (const std::string& line : SplitLines(lspFile))
        count += line[0] > '0' && line[0] <= '9';
    return count;
}

// Works like find but also records a non-fatal failure that names the missing text; npos is still
// returned, so the caller's comparisons see it.
size_t Find(const std::string& text, const std::string& part, size_t from = 0)
{
    size_t at = text.find(part, from);
    EXPECT_NE(std::string::npos, at) << part;
    return at;
}

TEST(SystemRun, FourStepsWriteTheirFilesAndSectionsInOrder)
{
    testutil::ScopedWorkDir work;
    WSADATA data;
    // Winsock stays up for the driver's whole life and is released only after the driver's scope
    // has ended.
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    ChildProcess child;
    // The helper must stay alive until the scan is over; the ChildProcess object lives to the end
    // of the test and terminates it then.
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), "pad:100 tcp-listen"));
    // The extra rule names sys_sockets.exe, so the scan flags the helper and writes the "--> Test
    // Trojan" line checked below.
    testutil::ScopedReference reference({"process | sys_sockets.exe | 1 | Test Trojan"});
    ASSERT_TRUE(reference.Get());

    SystemStepsPanel panel;
    {
        CScanDriver driver(&panel);
        driver.OnStartStop();
        // Polls every half second for at most 240 rounds, about two minutes, until the worker
        // clears m_bRunning.
        for (int waited = 0; panel.m_bRunning && waited < 240; ++waited)
            Sleep(500);
        ASSERT_EQ(0, panel.m_bRunning);
        driver.StopAndWait();
    }
    WSACleanup();

    const std::string processFile = testutil::ReadFileBytes("process.tmp");
    const std::string serviceFile = testutil::ReadFileBytes("service.tmp");
    const std::string socketFile = testutil::ReadFileBytes("socket.tmp");
    const std::string lspFile = testutil::ReadFileBytes("lsp.tmp");
    // sharedresource.tmp must exist and must be empty, while autorun.tmp must not exist at all.
    for (const char* name : {"process.tmp", "service.tmp", "socket.tmp", "sharedresource.tmp", "lsp.tmp"})
        EXPECT_TRUE(testutil::FileExists(name)) << name;
    EXPECT_FALSE(testutil::FileExists("autorun.tmp"));
    EXPECT_EQ("", testutil::ReadFileBytes("sharedresource.tmp"));

    const std::string log = testutil::ReadFileBytes("overall.log");
    std::vector<std::string> lines = SplitLines(log);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(std::string(61, '*'), lines[0]);
    EXPECT_EQ(std::string(61, '*'), lines[8]);
    // The process section follows the header directly; every later banner leaves an empty line.
    EXPECT_EQ("====================All Running Processes====================", lines[9]);
    // Each later Find starts at the previous hit, so the banners must appear in this order; the
    // shared-resource banner is followed by one empty line and then directly by the LSP banner.
    size_t services = Find(log, "\r\n\r\n====================All Running Services====================\r\n");
    size_t sockets = Find(log, "\r\n\r\n====================All Socket Port====================\r\n", services);
    size_t shares = Find(log, "\r\n\r\n====================All Shared Resource====================\r\n"
                              "\r\n====================All Layered Service Providers====================\r\n",
                         sockets);
    // The flagged helper must show up in the process section before the services banner, and again
    // as a suspicious socket owner after the socket banner.
    EXPECT_LT(Find(log, "\r\n" + child.ExePath() + " --> Test Trojan\r\n"), services);
    EXPECT_GT(Find(log, "Process      :" + child.ExePath() + "\r\nSuspicious   :Yes\r\n\r\n"), sockets);
    EXPECT_LT(sockets, shares);
    // The log must end with an empty DLL Path field followed by a blank line; that string is
    // exactly 20 bytes long.
    EXPECT_EQ("DLL Path       :\r\n\r\n", log.substr(log.size() - 20));

    // Flagged processes and flagged services are both counted into g_nFound[0]: lines starting
    // with "1=" in process.tmp plus lines starting with "2=" in service.tmp.
    const int processCount = CountLinesStartingWith(processFile, "1=") + CountLinesStartingWith(serviceFile, "2=");
    const int socketCount = CountLinesStartingWith(socketFile, "1=");
    const int lspCount = CountFlaggedProviders(lspFile);
    EXPECT_GE(processCount, 1);
    EXPECT_GE(socketCount, 1);
    EXPECT_EQ(processCount, g_nFound[0]);
    EXPECT_EQ(0, g_nFound[1]);
    EXPECT_EQ(socketCount, g_nFound[2]);
    EXPECT_EQ(0, g_nFound[3]);
    EXPECT_EQ(lspCount, g_nFound[4]);
    // The count text is the sum of the process, socket and LSP totals; slots 1 and 3 must stay
    // zero.
    EXPECT_EQ(std::to_string(processCount + socketCount + lspCount) + " Objects Found.", panel.countText);
    EXPECT_EQ((std::vector<std::string>{"Scanning Process && Service", "Scanning Socket Port", "Scanning Shared Resource",
                                        "Scanning LSPs", "Scan Finished"}),
              panel.statuses);
    EXPECT_EQ(32, panel.progress);
}
}
