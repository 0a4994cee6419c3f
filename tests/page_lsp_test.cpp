// The LSP page, driven from outside after a real run, in sheet_app.exe: the real program whose
// catalogue repairs go to a stand-in catalogue (Wine's WSCDeinstallProvider and
// WSCWriteProviderOrder do nothing). The stand-in holds the system's entries behind a layered
// test provider and a chain over it, and records every deinstall and order write.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2spi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/sheet_test_util.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using sheettest::Program;
using sheettest::Sheet;
using systest::HelperPath;

// The stand-in's test providers (tests/helpers/sheet_app.cpp), as the run would have recorded them.
const char kLayeredId[] = "5e7e0001-1111-4222-8333-444455556601";
const char kChainId[] = "5e7e0002-1111-4222-8333-444455556602";
const char kLayeredName[] = "Sentrova Test LSP [TCP/IP]";
const char kChainName[] = "Sentrova Test Chain [TCP/IP]";
// Two extra lines appended to the run's lsp.tmp, with fields split on '='. Their second characters
// are '0' and '2', so FirstBaseName never picks them. The chain line's last field, "Spy chain", is
// the text that comes back inside its verdict.
const std::string kTestLines = std::string("00=") + kLayeredName + "=" + kLayeredId +
                               "=6=AF_INET=SOCK_STREAM=%SystemRoot%\\system32\\sentrova_test_lsp.dll=\r\n" + "12=" +
                               kChainName + "=" + kChainId +
                               "=6=AF_INET=SOCK_STREAM=%SystemRoot%\\system32\\sentrova_test_lsp.dll=Spy chain\r\n";
// Caption of the first box that Fix LSP brings up; the tests answer it or cancel it.
const char kFixDialog[] = "Fix LSP";

// The system's base providers' catalogue ids, in catalogue order.
std::string BaseOrder()
{
    // Called first with no buffer so that WSCEnumProtocols only reports the byte length the second
    // call needs.
    DWORD length = 0;
    int error = 0;
    WSCEnumProtocols(NULL, NULL, &length, &error);
    std::vector<BYTE> buffer(length);
    int count = WSCEnumProtocols(NULL, reinterpret_cast<WSAPROTOCOL_INFOW*>(buffer.data()), &length, &error);
    std::string order = "order";
    for (int i = 0; i < count; ++i)
    {
        const WSAPROTOCOL_INFOW& entry = reinterpret_cast<WSAPROTOCOL_INFOW*>(buffer.data())[i];
        if (entry.ProtocolChain.ChainLen == 1)
            order += " " + std::to_string(entry.dwCatalogEntryId);
    }
    return order;
}

std::string FirstBaseName(const std::string& lspFile)
{
    // Returns the second '='-separated field of the first line whose second character is '1', or
    // an empty text if there is none.
    for (const std::string& line : systest::SplitLines(lspFile))
        if (line.size() > 2 && line[1] == '1')
            return systest::SplitFields(line)[1];
    return "";
}

class LspPageTest : public testing::Test
{
protected:
    // Runs the LSP category in sheet_app with the stand-in catalogue in `mode` and opens Details.
    void RunAndOpen(const char* mode)
    {
        // RunOrSkip can only stop itself on a failed assert or a skip, so the check below has to
        // return as well. Each test repeats that check after calling RunAndOpen.
        sheettest::RunOrSkip(m_program, {sheettest::LSP_CATEGORY},
                             "\"" + HelperPath("sheet_app.exe") + "\" /catalogue=" + mode);
        if (HasFatalFailure() || IsSkipped())
            return;
        // The test providers are appended after the run and before Details opens, so the page
        // lists them. m_before keeps the whole file so tests can show the page never rewrites it.
        testutil::WriteFileBytes("lsp.tmp", testutil::ReadFileBytes("lsp.tmp") + kTestLines);
        m_before = testutil::ReadFileBytes("lsp.tmp");
        ASSERT_TRUE(m_sheet.Open());
    }

    void Select(const std::string& name)
    {
        ASSERT_TRUE(m_sheet.SelectText(sheettest::PAGE_LIST, name)) << name;
    }

    std::string Calls() { return testutil::ReadFileBytes("catalogue-calls.txt"); }

    testutil::ScopedWorkDir m_work;
    Program m_program;
    Sheet m_sheet{m_program};
    std::string m_before;
};

TEST_F(LspPageTest, ShowsKindAndVerdictOfTheSelectedEntry)
{
    RunAndOpen("accept");
    if (HasFatalFailure() || IsSkipped())
        return;
    // The base entry is taken from whatever the run wrote, since the system's provider names are
    // not known ahead of time.
    const std::string base = FirstBaseName(m_before);
    ASSERT_NE("", base);
    const struct
    {
        std::string name;
        const char* kind;
        const char* verdict;
    } cases[] = {
        {base, "Base LSP", "No, This is a base LSP"},
        {kLayeredName, "General LSP", "Not sure, This LSP is from other program"},
        {kChainName, "Protocol Chain", "Yes, This LSP is from [Spy chain]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Select(c.name);
        EXPECT_EQ(c.name, m_sheet.Field(sheettest::LSP_NAME));
        EXPECT_EQ(c.kind, m_sheet.Field(sheettest::LSP_TYPE));
        EXPECT_EQ(c.verdict, m_sheet.Field(sheettest::LSP_MALICIOUS));
    }
    Select(kLayeredName);
    EXPECT_EQ(kLayeredId, m_sheet.Field(sheettest::LSP_GUID));
    EXPECT_EQ("AF_INET", m_sheet.Field(sheettest::LSP_FAMILY));
    EXPECT_EQ("SOCK_STREAM", m_sheet.Field(sheettest::LSP_SOCKET_TYPE));
    EXPECT_EQ("%SystemRoot%\\system32\\sentrova_test_lsp.dll", m_sheet.Field(sheettest::LSP_DLL));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(LspPageTest, RemoveRefusesABaseProviderAndRemovesALayeredOne)
{
    RunAndOpen("accept");
    if (HasFatalFailure() || IsSkipped())
        return;
    // Snapshot used to show that a refused removal leaves the list exactly as it was.
    std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    Select(FirstBaseName(m_before));
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::REMOVE_LSP, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ("This is a base LSP, Never remove it.", boxes[0].text);
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));
    // Still empty here, which shows the base provider was refused before any catalogue call was
    // made.
    EXPECT_EQ("", Calls());

    Select(kLayeredName);
    // A removal that succeeds shows no box; the only traces are the recorded deinstall and the
    // missing line.
    boxes = m_sheet.Press(sheettest::REMOVE_LSP, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(std::string("deinstall ") + kLayeredId + "\r\n", Calls());
    EXPECT_EQ(-1, m_sheet.FindLine(sheettest::PAGE_LIST, kLayeredName));
    EXPECT_EQ(lines.size() - 1, m_sheet.Lines(sheettest::PAGE_LIST).size());
    // Removing an entry drops its line from the list but leaves lsp.tmp as the run wrote it.
    EXPECT_EQ(m_before, testutil::ReadFileBytes("lsp.tmp"));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(LspPageTest, RemoveThatTheSystemRefusesSaysSoAndKeepsTheLine)
{
    RunAndOpen("nodeinstall");
    if (HasFatalFailure() || IsSkipped())
        return;
    std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    Select(kChainName);
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::REMOVE_LSP, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Prompt", boxes[0].caption);
    EXPECT_EQ("Can't remove this LSP, Error Code : 10013", boxes[0].text);
    EXPECT_EQ(std::string("deinstall ") + kChainId + "\r\n", Calls());
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(LspPageTest, FixLspQuitChangesNothing)
{
    RunAndOpen("accept");
    if (HasFatalFailure() || IsSkipped())
        return;
    // Cancelling the Fix LSP dialog has to stop before any catalogue call and before a backup
    // folder is made.
    m_program.Answerer().QueueAnswers({IDCANCEL});
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::FIX_LSP, 1);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(kFixDialog, boxes[0].caption);
    EXPECT_EQ("", Calls());
    EXPECT_FALSE(testutil::FileExists("backup"));
    EXPECT_TRUE(m_sheet.Close());
}

// The catalogue is saved first; then every layered provider and chain goes, once per provider,
// and the base providers keep their order. The list still shows the last run.
TEST_F(LspPageTest, FixLspSavesTheCatalogueThenRestoresIt)
{
    RunAndOpen("accept");
    if (HasFatalFailure() || IsSkipped())
        return;
    std::vector<std::string> lines = m_sheet.Lines(sheettest::PAGE_LIST);
    // Two boxes are expected: the Fix LSP dialog, then the result.
    std::vector<testutil::AnsweredBox> boxes = m_sheet.Press(sheettest::FIX_LSP, 2);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(kFixDialog, boxes[0].caption);
    EXPECT_EQ("Success", boxes[1].caption);
    const std::string restored = "LSP has been restored\r\n\r\nThe LSPs as they were before are saved in ";
    ASSERT_EQ(restored, boxes[1].text.substr(0, restored.size()));
    const std::string backup = boxes[1].text.substr(restored.size());
    // The backup path must start with the work folder followed by "\backup\", which is 8
    // characters, so the prefix compared is the folder's length plus 8.
    EXPECT_EQ(m_work.Path() + "\\backup\\", backup.substr(0, m_work.Path().size() + 8));

    // The chain is deinstalled before the layered provider it sits on, and then one order write
    // puts back the base providers in their current order.
    EXPECT_EQ(std::string("deinstall ") + kChainId + "\r\ndeinstall " + kLayeredId + "\r\n" + BaseOrder() + "\r\n",
              Calls());
    const std::string saved = testutil::ReadFileBytes(backup);
    // The saved file records the catalogue order and each provider's chain as they were before the
    // fix.
    EXPECT_NE(std::string::npos, saved.find("Catalog Order  :9003 9001 9002 "));
    EXPECT_NE(std::string::npos, saved.find(std::string("Provider Name  :") + kChainName + "\r\nProtocol ID    :" +
                                            kChainId + "\r\nChain          :2 9001 "));
    EXPECT_NE(std::string::npos, saved.find(std::string("Provider Name  :") + kLayeredName + "\r\nProtocol ID    :" +
                                            kLayeredId + "\r\nChain          :0\r\n"
                                                         "DLL Path       :%SystemRoot%\\system32\\sentrova_test_lsp.dll\r\n"));
    // The list and lsp.tmp are left as they were, so they still show the run that came before the
    // fix.
    EXPECT_EQ(lines, m_sheet.Lines(sheettest::PAGE_LIST));
    EXPECT_EQ(m_before, testutil::ReadFileBytes("lsp.tmp"));
    EXPECT_TRUE(m_sheet.Close());
}

TEST_F(LspPageTest, FixLspReportsWhatTheSystemRefused)
{
    const struct
    {
        const char* mode;
        size_t calls;
    } cases[] = {{"nodeinstall", 3}, {"noorder", 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Each mode gets its own work folder, program and sheet, so one mode's recorded calls and
        // backup are not counted in the next.
        testutil::ScopedWorkDir work;
        Program program;
        Sheet sheet(program);
        sheettest::RunAndOpenOrSkip(program, sheet, {sheettest::LSP_CATEGORY},
                                    "\"" + HelperPath("sheet_app.exe") + "\" /catalogue=" + c.mode);
        // Returning rather than continuing means a skip or failure in the first mode ends the
        // whole test.
        if (HasFatalFailure() || IsSkipped())
            return;
        std::vector<testutil::AnsweredBox> boxes = sheet.Press(sheettest::FIX_LSP, 2);
        ASSERT_EQ(2u, boxes.size());
        EXPECT_EQ("Prompt", boxes[1].caption);
        const std::string refused = "Can't restore LSP, Error Code : 10013\r\n\r\nThe LSPs as they were before are saved in ";
        EXPECT_EQ(refused, boxes[1].text.substr(0, refused.size()));
        EXPECT_EQ(c.calls, systest::SplitLines(testutil::ReadFileBytes("catalogue-calls.txt")).size());
        EXPECT_TRUE(sheet.Close());
    }
}
}
