/*
 * Tests the scan of layered service providers, which writes lsp.tmp with one '='-separated result
 * line per provider, a banner plus one block per provider to the log, and a count of flagged
 * providers. The test machine holds only base providers, so other kinds are covered by filling
 * WSAPROTOCOL_INFOW records by hand. Those records pass through DescribeProvider, then
 * FormatProviderResult and WriteProviderLog. The name tables for protocols, families, socket types
 * and provider kinds are checked separately. winsock2.h is included before windows.h, which avoids
 * clashes with the older winsock.h declarations.
 */
#include <winsock2.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "scan/lsp_scanner.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using systest::RunScan;
using systest::ScanRun;
using systest::SplitLines;

// When lsp.tmp cannot be created, the log must stay empty, so this banner is expected only after
// the result file is open.
const char kLspBanner[] = "\r\n====================All Layered Service Providers====================\r\n";

// Expected log block: seven labelled lines aligned on the colon, each ending CR LF, then one blank
// line.
std::string LogBlock(const std::string& name, const std::string& id, const std::string& protocol,
                     const std::string& kind, const std::string& family, const std::string& socketType,
                     const std::string& dllPath)
{
    return "Provider Name  :" + name + "\r\nProtocol ID    :" + id + "\r\nProtocol       :" + protocol +
           "\r\nLSP Type       :" + kind + "\r\nAddress Family :" + family + "\r\nSocket Type    :" + socketType +
           "\r\nDLL Path       :" + dllPath + "\r\n\r\n";
}

// Wine's catalogue: seven base providers. Wine keeps no provider paths (WSCGetProviderPath
// succeeds without filling the buffer), so every DLL path is empty.
const char kWineCatalogue[] =
    "01=TCP/IP=e70f1aa0-ab8b-11cf-8ca3-00805f48a192=6=AF_INET=SOCK_STREAM==\r\n"
    "01=UDP/IP=e70f1aa0-ab8b-11cf-8ca3-00805f48a192=17=AF_INET=SOCK_DGRAM==\r\n"
    "01=TCP/IPv6=f9eab0c0-26d4-11d0-bbbf-00aa006c34e4=6=AF_INET6=SOCK_STREAM==\r\n"
    "01=UDP/IPv6=f9eab0c0-26d4-11d0-bbbf-00aa006c34e4=17=AF_INET6=SOCK_DGRAM==\r\n"
    "01=IPX=11058240-be47-11cf-95c8-00805f48a192=1000=AF_NS=SOCK_DGRAM==\r\n"
    "01=SPX=11058241-be47-11cf-95c8-00805f48a192=1256=AF_NS=SOCK_SEQPACKET==\r\n"
    "01=SPX II=11058241-be47-11cf-95c8-00805f48a192=1257=AF_NS=SOCK_SEQPACKET==\r\n";

// Protocols 6 and 17 have names, while 1000, 1256 and 1257 fall back to "Unknown"; every DLL path
// field is empty.
std::string WineCatalogueLog()
{
    const char* tcp = "e70f1aa0-ab8b-11cf-8ca3-00805f48a192";
    const char* tcp6 = "f9eab0c0-26d4-11d0-bbbf-00aa006c34e4";
    return std::string(kLspBanner) +
           LogBlock("TCP/IP", tcp, "IPPROTO_TCP", "Base LSP", "AF_INET", "SOCK_STREAM", "") +
           LogBlock("UDP/IP", tcp, "IPPROTO_UDP", "Base LSP", "AF_INET", "SOCK_DGRAM", "") +
           LogBlock("TCP/IPv6", tcp6, "IPPROTO_TCP", "Base LSP", "AF_INET6", "SOCK_STREAM", "") +
           LogBlock("UDP/IPv6", tcp6, "IPPROTO_UDP", "Base LSP", "AF_INET6", "SOCK_DGRAM", "") +
           LogBlock("IPX", "11058240-be47-11cf-95c8-00805f48a192", "Unknown", "Base LSP", "AF_NS", "SOCK_DGRAM", "") +
           LogBlock("SPX", "11058241-be47-11cf-95c8-00805f48a192", "Unknown", "Base LSP", "AF_NS", "SOCK_SEQPACKET",
                    "") +
           LogBlock("SPX II", "11058241-be47-11cf-95c8-00805f48a192", "Unknown", "Base LSP", "AF_NS",
                    "SOCK_SEQPACKET", "");
}

// Each test gets its own work directory, which is where the scan writes lsp.tmp.
class LspScannerTest : public ::testing::Test
{
protected:
    testutil::ScopedWorkDir m_work;
};

TEST_F(LspScannerTest, WritesTheCatalogueOfTheMachine)
{
    ScanRun run = RunScan(ScanLayeredProviders);
    EXPECT_EQ(kWineCatalogue, testutil::ReadFileBytes("lsp.tmp"));
    EXPECT_EQ(WineCatalogueLog(), run.log);
    EXPECT_EQ(0, run.found);
}

// The reference rule flags the TCP/IP provider with 1. Its line then starts "11" (flag, then chain
// length) and ends with the verdict text.
TEST_F(LspScannerTest, FlaggedProviderIsCountedAndKeepsItsVerdictText)
{
    testutil::ScopedReference reference({"lsp | TCP/IP | 1 | Test LSP"});
    ASSERT_TRUE(reference.Get());
    ScanRun run = RunScan(ScanLayeredProviders);
    const std::string lspFile = testutil::ReadFileBytes("lsp.tmp");
    std::vector<std::string> lines = SplitLines(lspFile);
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("11=TCP/IP=e70f1aa0-ab8b-11cf-8ca3-00805f48a192=6=AF_INET=SOCK_STREAM==Test LSP", lines[0]);
    int flagged = 0;
    for (const std::string& line : lines)
        flagged += line[0] > '0';
    EXPECT_EQ(flagged, run.found);
    // The verdict does not reach the log.
    EXPECT_EQ(WineCatalogueLog(), run.log);
}

TEST_F(LspScannerTest, ResultFileThatCannotBeCreatedStopsTheScan)
{
    // A directory named lsp.tmp makes creating the result file fail.
    ASSERT_TRUE(CreateDirectoryA("lsp.tmp", NULL));
    ScanRun run = RunScan(ScanLayeredProviders);
    EXPECT_EQ(0, run.found);
    EXPECT_EQ("", run.log);
}

// Layered providers and chains cannot be installed here: their entries are formatted from
// records laid out as the catalogue holds them.
struct EntryCase
{
    // Becomes ProtocolChain.ChainLen and picks the kind: 0 is General LSP, 1 is Base LSP, 2 or
    // more is Protocol Chain.
    int chainLength;
    int family;
    int socketType;
    int protocol;
    // Written before the chain length in the first result field, so flag 2 with chain 7 gives "27"
    // and flag -1 with chain 1 gives "-11".
    int flag;
    const char* verdictText;
    const char* protocolName;
    const char* kind;
    const char* familyName;
    const char* socketTypeName;
    const char* resultLine;
};

// Family 26, family 0 and type 6 lie outside the tables and print "Unknown"; protocol 255 prints
// IPPROTO_IP, the same as 0.
const EntryCase kEntryCases[] = {
    {0, 2, 1, 6, 0, "", "IPPROTO_TCP", "General LSP", "AF_INET", "SOCK_STREAM",
     "00=Test Provider=01020304-0506-0708-090a-0b0c0d0e0f10=6=AF_INET=SOCK_STREAM=%SystemRoot%\\system32\\lsp.dll=\r\n"},
    {1, 2, 1, 6, 1, "Bad LSP", "IPPROTO_TCP", "Base LSP", "AF_INET", "SOCK_STREAM",
     "11=Test Provider=01020304-0506-0708-090a-0b0c0d0e0f10=6=AF_INET=SOCK_STREAM=%SystemRoot%\\system32\\lsp.dll="
     "Bad LSP\r\n"},
    {2, 0, 0, 3, 0, "", "IPPROTO_RAW", "Protocol Chain", "Unknown", "Unknown",
     "02=Test Provider=01020304-0506-0708-090a-0b0c0d0e0f10=3=Unknown=Unknown=%SystemRoot%\\system32\\lsp.dll=\r\n"},
    {3, 26, 6, 255, 0, "", "IPPROTO_IP", "Protocol Chain", "Unknown", "Unknown",
     "03=Test Provider=01020304-0506-0708-090a-0b0c0d0e0f10=255=Unknown=Unknown=%SystemRoot%\\system32\\lsp.dll=\r\n"},
    {7, 25, 5, 77, 2, "x", "IPPROTO_ND", "Protocol Chain", "AF_12844", "SOCK_SEQPACKET",
     "27=Test Provider=01020304-0506-0708-090a-0b0c0d0e0f10=77=AF_12844=SOCK_SEQPACKET=%SystemRoot%\\system32\\lsp.dll=x"
     "\r\n"},
    {1, 1, 3, 4, -1, "", "Unknown", "Base LSP", "AF_UNIX", "SOCK_RAW",
     "-11=Test Provider=01020304-0506-0708-090a-0b0c0d0e0f10=4=AF_UNIX=SOCK_RAW=%SystemRoot%\\system32\\lsp.dll=\r\n"},
};

// gtest finds this through argument-dependent lookup and uses it to describe a failing parameter
// instead of dumping its raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out)
{
    *out << "chain " << c.chainLength << ", family " << c.family << ", type " << c.socketType << ", protocol "
         << c.protocol;
}

class ProviderEntryTest : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(ProviderEntryTest, FormatsLogLinesAndResultLine)
{
    const EntryCase& c = GetParam();
    WSAPROTOCOL_INFOW info;
    // Zeroed so that every field not set below is zero.
    memset(&info, 0, sizeof(info));
    // Formatted as "01020304-0506-0708-090a-0b0c0d0e0f10": lowercase, with no braces.
    const GUID id = {0x01020304, 0x0506, 0x0708, {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}};
    info.ProviderId = id;
    info.ProtocolChain.ChainLen = c.chainLength;
    info.iAddressFamily = c.family;
    info.iSocketType = c.socketType;
    info.iProtocol = c.protocol;
    wcscpy(info.szProtocol, L"Test Provider");
    // The path is passed unexpanded, and both outputs keep %SystemRoot% literally.
    const char* dllPath = "%SystemRoot%\\system32\\lsp.dll";

    ProviderFacts facts;
    DescribeProvider(info, &facts);
    char line[1024];
    FormatProviderResult(facts, dllPath, c.flag, c.verdictText, line, sizeof(line));
    EXPECT_STREQ(c.resultLine, line);

    // Created only after the result-line check, so log.txt lands in a scoped directory.
    testutil::ScopedWorkDir work;
    HANDLE log = CreateFileA("log.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    WriteProviderLog(log, facts, dllPath);
    CloseHandle(log);
    EXPECT_EQ(LogBlock("Test Provider", "01020304-0506-0708-090a-0b0c0d0e0f10", c.protocolName, c.kind, c.familyName,
                       c.socketTypeName, dllPath),
              testutil::ReadFileBytes("log.txt"));
}

// gtest needs unique, alphanumeric test names; the six cases differ in chain, family, type or
// protocol, so the built names differ too.
INSTANTIATE_TEST_SUITE_P(KindsAndNames, ProviderEntryTest, ::testing::ValuesIn(kEntryCases),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                             const EntryCase& c = info.param;
                             return "Chain" + std::to_string(c.chainLength) + "Family" + std::to_string(c.family) +
                                    "Type" + std::to_string(c.socketType) + "Protocol" + std::to_string(c.protocol);
                         });

// Both 0 and 255 map to IPPROTO_IP; the neighbours of each listed number must give "Unknown".
TEST(ProviderTables, ProtocolNumbersMatchExactly)
{
    const struct
    {
        int number;
        const char* name;
    } listed[] = {{0, "IPPROTO_IP"},  {1, "IPPROTO_ICMP"}, {2, "IPPROTO_IGMP"}, {3, "IPPROTO_RAW"},
                  {6, "IPPROTO_TCP"}, {12, "IPPROTO_PUP"}, {17, "IPPROTO_UDP"}, {22, "IPPROTO_IDP"},
                  {77, "IPPROTO_ND"}, {255, "IPPROTO_IP"}};
    for (const auto& entry : listed)
        EXPECT_STREQ(entry.name, ProtocolNumberName(entry.number)) << entry.number;
    for (int other : {-1, 4, 5, 7, 11, 13, 16, 18, 21, 23, 41, 76, 78, 254, 256, 1000})
        EXPECT_STREQ("Unknown", ProtocolNumberName(other)) << other;
}

TEST(ProviderTables, AddressFamiliesKindsAndSocketTypes)
{
    // The names follow family numbers 1 to 25 in order, so index family - 1.
    const char* families[] = {"AF_UNIX",      "AF_INET",    "AF_IMPLINK",   "AF_PUP",     "AF_CHAOS",
                              "AF_NS",        "AF_ISO",     "AF_ECMA",      "AF_DATAKIT", "AF_CCITT",
                              "AF_SNA",       "AF_DECnet",  "AF_DLI",       "AF_LAT",     "AF_HYLINK",
                              "AF_APPLETALK", "AF_NETBIOS", "AF_VOICEVIEW", "AF_FIREFOX", "AF_UNKNOWN1",
                              "AF_BAN",       "AF_ATM",     "AF_INET6",     "AF_CLUSTER", "AF_12844"};
    for (int family = 1; family <= 25; ++family)
        EXPECT_STREQ(families[family - 1], AddressFamilyName(family)) << family;
    for (int outside : {-1, 0, 26, 32})
        EXPECT_STREQ("Unknown", AddressFamilyName(outside)) << outside;

    const char* types[] = {"SOCK_STREAM", "SOCK_DGRAM", "SOCK_RAW", "SOCK_RDM", "SOCK_SEQPACKET"};
    for (int type = 1; type <= 5; ++type)
        EXPECT_STREQ(types[type - 1], SocketTypeName(type)) << type;
    for (int outside : {-1, 0, 6})
        EXPECT_STREQ("Unknown", SocketTypeName(outside)) << outside;

    EXPECT_STREQ("General LSP", ProviderKindName(0));
    EXPECT_STREQ("Base LSP", ProviderKindName(1));
    EXPECT_STREQ("Protocol Chain", ProviderKindName(2));
    // Any chain length from 2 upward is a Protocol Chain; 7 is checked as well as 2.
    EXPECT_STREQ("Protocol Chain", ProviderKindName(7));
}
}
