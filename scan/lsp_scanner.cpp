/*
 * Lists the Winsock 2 provider catalogue with WSCEnumProtocols and handles each entry in turn. For
 * each entry it fills ProviderFacts with display texts, reads the provider's DLL path and writes
 * the entry's log block. It then asks the reference component for a verdict and writes the result
 * line inside a fault guard. The lookup helpers map the entry's numbers to names through fixed
 * tables and fall back to "Unknown". ScanLayeredProviders returns the number of entries whose
 * verdict flag is above 0.
 */
#include "scan/lsp_scanner.h"

#include <rpc.h>
#include <string.h>
#include <ws2spi.h>

#include "base/listed_text.h"
#include "base/fault_guard.h"
#include "app/globals.h"
#include "base/handles.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"

namespace
{
enum
{
    // Bounds each formatted log and result line.
    LINE_SIZE = 1024,
    // Counted in WCHARs, not bytes.
    PROVIDER_PATH_CHARS = 260
};

// Indexed by family minus 1: family 2 is "AF_INET", family 23 (index 22) is "AF_INET6". Families 0
// and above 25 are "Unknown".
const char* const kAddressFamilyNames[] = {
    "AF_UNIX",     "AF_INET",   "AF_IMPLINK",   "AF_PUP",     "AF_CHAOS",     "AF_NS",      "AF_ISO",
    "AF_ECMA",     "AF_DATAKIT", "AF_CCITT",    "AF_SNA",     "AF_DECnet",    "AF_DLI",     "AF_LAT",
    "AF_HYLINK",   "AF_APPLETALK", "AF_NETBIOS", "AF_VOICEVIEW", "AF_FIREFOX", "AF_UNKNOWN1", "AF_BAN",
    "AF_ATM",      "AF_INET6",  "AF_CLUSTER",   "AF_12844",
};

// Socket types 1 to 5, indexed by type minus 1.
const char* const kSocketTypeNames[] = {"SOCK_STREAM", "SOCK_DGRAM", "SOCK_RAW", "SOCK_RDM", "SOCK_SEQPACKET"};

struct ProtocolNameEntry
{
    int number;
    const char* name;
};

// Matched exactly as listed, including 3 and 255.
const ProtocolNameEntry kProtocolNames[] = {
    {0, "IPPROTO_IP"},  {1, "IPPROTO_ICMP"}, {2, "IPPROTO_IGMP"}, {3, "IPPROTO_RAW"}, {6, "IPPROTO_TCP"},
    {12, "IPPROTO_PUP"}, {17, "IPPROTO_UDP"}, {22, "IPPROTO_IDP"}, {77, "IPPROTO_ND"},  {255, "IPPROTO_IP"},
};

// The text stays empty if the GUID cannot be converted; the RPC-allocated string is freed after
// the copy.
void ReadProviderId(const GUID& provider, char* out, size_t size)
{
    memset(out, 0, size);
    RPC_CSTR text = NULL;
    if (UuidToStringA(const_cast<GUID*>(&provider), &text) != RPC_S_OK || !text)
        return;
    CopyText(out, size, reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
}

// The path as the catalogue stores it, environment variables not expanded; empty when it
// cannot be read.
void ReadProviderPath(const GUID& provider, char* out, size_t size)
{
    WCHAR path[PROVIDER_PATH_CHARS];
    memset(path, 0, sizeof(path));
    // In: the buffer's room in characters. Out: the length the catalogue reports.
    int length = PROVIDER_PATH_CHARS;
    int error = 0;
    GUID id = provider;
    memset(out, 0, size);
    if (WSCGetProviderPath(&id, path, &length, &error) != 0)
    {
        SV_TRACE("lsp: provider path unreadable (error %d)", error);
        return;
    }
    // Forces a terminating zero before the conversion, even for a path that fills the buffer.
    path[PROVIDER_PATH_CHARS - 1] = L'\0';
    ToAnsiText(path, out, size);
}

int CheckProviderVerdict(const char* name, char* text, size_t textSize)
{
    int flag = 0;
    // The component's text is zeroed before the call and its last byte is forced to zero after it.
    // CheckLSP is given no size, so only the text is bounded this way.
    memset(text, 0, textSize);
    if (g_pReference)
        g_pReference->CheckLSP(name, &flag, text);
    text[textSize - 1] = '\0';
    return flag;
}

// Bundles the arguments for RunGuarded, which passes a single context pointer.
struct ResultLineJob
{
    const ProviderFacts* facts;
    const char* dllPath;
    int flag;
    const char* verdictText;
    HANDLE resultFile;
};

// Runs under a fault guard: a fault skips this entry's result line only.
void WriteResultLine(void* context)
{
    const ResultLineJob* job = static_cast<const ResultLineJob*>(context);
    char line[LINE_SIZE];
    FormatProviderResult(*job->facts, job->dllPath, job->flag, job->verdictText, line, sizeof(line));
    WriteText(job->resultFile, line);
}

// Logs and records one catalogue entry; returns 1 when the reference component flags it.
int RecordProvider(const WSAPROTOCOL_INFOW& info, HANDLE log, HANDLE resultFile)
{
    ProviderFacts facts;
    DescribeProvider(info, &facts);
    char dllPath[PROVIDER_TEXT_SIZE];
    ReadProviderPath(info.ProviderId, dllPath, sizeof(dllPath));
    WriteProviderLog(log, facts, dllPath);

    char verdictText[REF_SHORT_TEXT_SIZE];
    int flag = CheckProviderVerdict(facts.name, verdictText, sizeof(verdictText));
    ResultLineJob job = {&facts, dllPath, flag, verdictText, resultFile};
    // RunGuarded's result is ignored: when the line faults, a flagged entry is still counted.
    RunGuarded(WriteResultLine, &job);
    // Only flags above 0 count; zero and negative flags do not.
    return flag > 0 ? 1 : 0;
}
}

// Linear search; 255 gives "IPPROTO_IP" just as 0 does, and 50 gives "Unknown".
const char* ProtocolNumberName(int protocol)
{
    for (size_t i = 0; i < sizeof(kProtocolNames) / sizeof(kProtocolNames[0]); ++i)
    {
        if (kProtocolNames[i].number == protocol)
            return kProtocolNames[i].name;
    }
    return "Unknown";
}

const char* ProviderKindName(int chainLength)
{
    // ChainLen 0 gives "General LSP", 1 gives "Base LSP", 2 or more gives "Protocol Chain";
    // negative values also give "General LSP".
    if (chainLength >= 2)
        return "Protocol Chain";
    return chainLength == 1 ? "Base LSP" : "General LSP";
}

const char* AddressFamilyName(int family)
{
    const int count = static_cast<int>(sizeof(kAddressFamilyNames) / sizeof(kAddressFamilyNames[0]));
    return family >= 1 && family <= count ? kAddressFamilyNames[family - 1] : "Unknown";
}

const char* SocketTypeName(int socketType)
{
    const int count = static_cast<int>(sizeof(kSocketTypeNames) / sizeof(kSocketTypeNames[0]));
    return socketType >= 1 && socketType <= count ? kSocketTypeNames[socketType - 1] : "Unknown";
}

void DescribeProvider(const WSAPROTOCOL_INFOW& info, ProviderFacts* facts)
{
    // szProtocol holds WSAPROTOCOL_LEN + 1 WCHARs. The copy's last one is forced to zero, so the
    // conversion stops even when the catalogue's name is not terminated.
    WCHAR protocolName[WSAPROTOCOL_LEN + 1];
    memcpy(protocolName, info.szProtocol, sizeof(protocolName));
    protocolName[WSAPROTOCOL_LEN] = L'\0';
    ToAnsiText(protocolName, facts->name, sizeof(facts->name));
    ReadProviderId(info.ProviderId, facts->id, sizeof(facts->id));
    // The raw chain length is kept because the result line prints it as a number.
    facts->chainLength = info.ProtocolChain.ChainLen;
    facts->protocolNumber = info.iProtocol;
    facts->protocolName = ProtocolNumberName(info.iProtocol);
    facts->kind = ProviderKindName(info.ProtocolChain.ChainLen);
    facts->addressFamily = AddressFamilyName(info.iAddressFamily);
    facts->socketType = SocketTypeName(info.iSocketType);
}

void WriteProviderLog(HANDLE log, const ProviderFacts& facts, const char* dllPath)
{
    char line[LINE_SIZE];
    WriteLine(log, line, sizeof(line), "Provider Name  :%s\r\n", CListedText(facts.name).Text());
    WriteLine(log, line, sizeof(line), "Protocol ID    :%s\r\n", facts.id);
    WriteLine(log, line, sizeof(line), "Protocol       :%s\r\n", facts.protocolName);
    WriteLine(log, line, sizeof(line), "LSP Type       :%s\r\n", facts.kind);
    WriteLine(log, line, sizeof(line), "Address Family :%s\r\n", facts.addressFamily);
    WriteLine(log, line, sizeof(line), "Socket Type    :%s\r\n", facts.socketType);
    WriteLine(log, line, sizeof(line), "DLL Path       :%s\r\n\r\n", CListedText(dllPath).Text());
}

int FormatProviderResult(const ProviderFacts& facts, const char* dllPath, int flag, const char* verdictText,
                         char* line, size_t size)
{
    // Flag and chain length are printed with no separator: flag 1 and ChainLen 1 begin the line
    // with "11=", flag 0 and ChainLen 7 with "07=".
    return FormatLine(line, size, "%d%d=%s=%s=%d=%s=%s=%s=%s\r\n", flag, facts.chainLength,
                      CListedText(facts.name).Text(), facts.id, facts.protocolNumber, facts.addressFamily,
                      facts.socketType, CListedText(dllPath).Text(), verdictText);
}

int ScanLayeredProviders(HANDLE hLog)
{
    CHandle resultFile(CreateReadableResultFile("lsp.tmp"));
    if (!resultFile.IsValid())
    {
        SV_TRACE("lsp: cannot create lsp.tmp (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All Layered Service Providers");

    DWORD catalogueBytes = 0;
    int error = 0;
    // Sizing call with no buffer: it is expected to fail, and only the byte count it reports is
    // used.
    WSCEnumProtocols(NULL, NULL, &catalogueBytes, &error);
    CHeapBlock catalogue(catalogueBytes);
    if (!catalogue.Get())
    {
        SV_TRACE("lsp: no room for a catalogue of %lu bytes (error %d)", catalogueBytes, error);
        return 0;
    }
    // Returns the number of entries, or SOCKET_ERROR with error set.
    int count = WSCEnumProtocols(NULL, catalogue.As<WSAPROTOCOL_INFOW>(), &catalogueBytes, &error);
    if (count == SOCKET_ERROR)
    {
        SV_TRACE("lsp: catalogue unreadable (error %d)", error);
        return 0;
    }

    int flagged = 0;
    const WSAPROTOCOL_INFOW* entries = catalogue.As<WSAPROTOCOL_INFOW>();
    for (int i = 0; i < count; ++i)
        flagged += RecordProvider(entries[i], hLog, resultFile);
    return flagged;
}
