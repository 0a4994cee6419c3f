#pragma once
// Step 4 of a run: the Winsock 2 provider catalogue (base protocols, layered providers and
// protocol chains), each entry judged by the reference component ("lsp.tmp", log section
// "All Layered Service Providers").

#include <winsock2.h>
#include <windows.h>
#include <stddef.h>

enum
{
    PROVIDER_TEXT_SIZE = 260,
    PROVIDER_ID_TEXT_SIZE = 40   // 36 characters of UuidToStringA and the zero
};

// Returns the number of providers whose verdict flag is greater than 0.
int ScanLayeredProviders(HANDLE hLog);

// The texts one catalogue entry is shown with.
struct ProviderFacts
{
    char name[PROVIDER_TEXT_SIZE];   // the protocol name in the ANSI code page
    char id[PROVIDER_ID_TEXT_SIZE];  // the provider GUID, lower case, no braces
    int chainLength;
    int protocolNumber;
    const char* protocolName;
    const char* kind;
    const char* addressFamily;
    const char* socketType;
};

const char* ProtocolNumberName(int protocol);
const char* ProviderKindName(int chainLength);
const char* AddressFamilyName(int family);
const char* SocketTypeName(int socketType);

void DescribeProvider(const WSAPROTOCOL_INFOW& info, ProviderFacts* facts);
// The entry's seven log lines, the last followed by an empty line.
void WriteProviderLog(HANDLE log, const ProviderFacts& facts, const char* dllPath);
// The entry's "lsp.tmp" line: verdict flag and chain length, then the fields joined by "=".
int FormatProviderResult(const ProviderFacts& facts, const char* dllPath, int flag, const char* verdictText,
                         char* line, size_t size);
