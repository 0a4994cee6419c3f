// Test helper library: stands in for "Netapi32". Tests copy it as "netapi32.dll" beside a test
// copy of a program and tell Wine to prefer the native library for that program only (a DLL
// override under HKCU\Software\Wine\AppDefaults\PROGRAM.exe), so the program finds it through
// the normal library search. NetShareEnum answers at level 2 with known records, so that the
// share scanner's NT path runs on records a test can write out byte for byte.
// The environment variable SYS_NETAPI_CASE picks the answer:
//   (unset) or "shares"  the records of kShares below
//   "empty"              success with no records
//   "fail"               error 50, as Wine's own NetShareEnum answers
//   "many:N"             N disk shares named "Share0000" ... (for the benchmark)
// NetShareDel (Wine's own returns success and deletes nothing) answers 0, or 2310 (share not
// found) while SYS_NETAPI_DELETE is "fail".
// Every call is appended to "netapi-calls.txt" in the current directory: "NetShareEnum LEVEL",
// "NetApiBufferFree" (for a buffer this library handed out), "NetShareDel NAME".
#include <windows.h>
#include <lmcons.h>
#include <lmaccess.h>
#include <lmshare.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace
{
struct CannedShare
{
    const wchar_t* name;
    DWORD type;
    const wchar_t* remark;
    DWORD permissions;
    DWORD currentUses;
    const wchar_t* path;   // may be NULL, as for IPC$
};

const CannedShare kShares[] = {
    {L"C$", STYPE_DISKTREE | STYPE_SPECIAL, L"Default share", 0, 0, L"C:\\"},
    {L"IPC$", STYPE_IPC | STYPE_SPECIAL, L"Remote IPC", 0, 0, NULL},
    {L"ADMIN$", STYPE_DISKTREE | STYPE_SPECIAL, L"Remote Admin", 0, 0, L"C:\\windows"},
    {L"Pipes", STYPE_IPC, L"Plain IPC", ACCESS_READ, 0, L""},
    {L"Public", STYPE_DISKTREE, L"Read only, one user", ACCESS_READ, 1, L"C:\\Public"},
    {L"Upload", STYPE_DISKTREE, L"Writable", ACCESS_READ | ACCESS_WRITE, 0, L"C:\\Upload"},
    {L"Tools", STYPE_DISKTREE, L"Executable", ACCESS_EXEC, 0, L"C:\\Tools"},
    {L"Trash", STYPE_DISKTREE, L"Deletable", ACCESS_DELETE, 0, L"C:\\Trash"},
    {L"Docs", STYPE_DISKTREE, L"Other bits", ACCESS_READ | ACCESS_CREATE | ACCESS_ATRIB | ACCESS_PERM, 0,
     L"C:\\Docs"},
    {L"Laser", STYPE_PRINTQ, L"Printer", 0, 0, L"LPT1:"},
    {L"Modem", STYPE_DEVICE, L"Device", 0, 3, L"COM1"},
    {L"Odd", 7, NULL, 0, 0, L"C:\\Odd"},
    {L"Caf\u00e9", STYPE_DISKTREE, L"R\u00e9sum\u00e9s", ACCESS_READ, 0, L"C:\\Caf\u00e9"},
};

void LogCall(const char* format, const char* text)
{
    FILE* calls = fopen("netapi-calls.txt", "ab");
    if (!calls)
        return;
    fprintf(calls, format, text);
    fputs("\r\n", calls);
    fclose(calls);
}

size_t TextBytes(const wchar_t* text)
{
    return text ? (wcslen(text) + 1) * sizeof(wchar_t) : 0;
}

// Copies text to *cursor and advances it; NULL stays NULL.
wchar_t* Place(const wchar_t* text, BYTE** cursor)
{
    if (!text)
        return NULL;
    size_t bytes = TextBytes(text);
    memcpy(*cursor, text, bytes);
    wchar_t* placed = reinterpret_cast<wchar_t*>(*cursor);
    *cursor += bytes;
    return placed;
}

// One block: the records, then their texts; freed as a whole by NetApiBufferFree.
BYTE* BuildBlock(const CannedShare* shares, DWORD count)
{
    size_t bytes = count * sizeof(SHARE_INFO_2);
    for (DWORD i = 0; i < count; ++i)
        bytes += TextBytes(shares[i].name) + TextBytes(shares[i].remark) + TextBytes(shares[i].path);
    BYTE* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1));
    if (!block)
        return NULL;
    SHARE_INFO_2* records = reinterpret_cast<SHARE_INFO_2*>(block);
    BYTE* cursor = block + count * sizeof(SHARE_INFO_2);
    for (DWORD i = 0; i < count; ++i)
    {
        records[i].shi2_netname = Place(shares[i].name, &cursor);
        records[i].shi2_type = shares[i].type;
        records[i].shi2_remark = Place(shares[i].remark, &cursor);
        records[i].shi2_permissions = shares[i].permissions;
        records[i].shi2_max_uses = static_cast<DWORD>(-1);
        records[i].shi2_current_uses = shares[i].currentUses;
        records[i].shi2_path = Place(shares[i].path, &cursor);
    }
    return block;
}

BYTE* BuildMany(DWORD count)
{
    CannedShare* shares = static_cast<CannedShare*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                                               (count ? count : 1) * sizeof(CannedShare)));
    wchar_t* names = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                                      (count ? count : 1) * 32 * sizeof(wchar_t)));
    if (!shares || !names)
        return NULL;
    for (DWORD i = 0; i < count; ++i)
    {
        wchar_t* name = names + i * 32;
        swprintf(name, 32, L"Share%04lu", static_cast<unsigned long>(i));
        shares[i].name = name;
        shares[i].type = STYPE_DISKTREE;
        shares[i].remark = L"Benchmark share";
        shares[i].permissions = i % 2 ? ACCESS_READ : ACCESS_READ | ACCESS_WRITE;
        shares[i].path = L"C:\\Shared";
    }
    BYTE* block = BuildBlock(shares, count);
    HeapFree(GetProcessHeap(), 0, names);
    HeapFree(GetProcessHeap(), 0, shares);
    return block;
}
}

extern "C" DWORD WINAPI NetShareEnum(LPWSTR, DWORD level, LPBYTE* buffer, DWORD, LPDWORD entriesRead,
                                     LPDWORD totalEntries, LPDWORD)
{
    char levelText[16];
    snprintf(levelText, sizeof(levelText), "%lu", static_cast<unsigned long>(level));
    LogCall("NetShareEnum %s", levelText);
    *buffer = NULL;
    *entriesRead = 0;
    *totalEntries = 0;
    char which[64] = {0};
    GetEnvironmentVariableA("SYS_NETAPI_CASE", which, sizeof(which));
    if (strcmp(which, "fail") == 0 || level != 2)
        return ERROR_NOT_SUPPORTED;

    DWORD count = 0;
    if (strncmp(which, "many:", 5) == 0)
    {
        count = strtoul(which + 5, NULL, 10);
        *buffer = BuildMany(count);
    }
    else if (strcmp(which, "empty") == 0)
    {
        *buffer = BuildBlock(kShares, 0);
    }
    else
    {
        count = sizeof(kShares) / sizeof(kShares[0]);
        *buffer = BuildBlock(kShares, count);
    }
    if (!*buffer)
        return ERROR_NOT_ENOUGH_MEMORY;
    *entriesRead = count;
    *totalEntries = count;
    return 0;
}

extern "C" DWORD WINAPI NetApiBufferFree(LPVOID buffer)
{
    if (buffer)
    {
        HeapFree(GetProcessHeap(), 0, buffer);
        LogCall("NetApiBufferFree", "");
    }
    return 0;
}

extern "C" DWORD WINAPI NetShareDel(LPWSTR server, LPWSTR name, DWORD reserved)
{
    char call[300] = {0};
    char ansiName[256] = {0};
    if (name)
        WideCharToMultiByte(CP_ACP, 0, name, -1, ansiName, sizeof(ansiName) - 1, NULL, NULL);
    snprintf(call, sizeof(call), "%s%s%s", server ? "(server) " : "", ansiName, reserved ? " (reserved)" : "");
    LogCall("NetShareDel %s", call);
    char answer[16] = {0};
    GetEnvironmentVariableA("SYS_NETAPI_DELETE", answer, sizeof(answer));
    return strcmp(answer, "fail") == 0 ? 2310 : 0;
}
