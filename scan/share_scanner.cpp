/*
 * Lists the shares of the local machine and writes a log block and a result line for each. On the
 * NT family, NetShareEnum at level 2 fills a buffer the system allocates; each record's wide texts
 * are converted to ANSI and judged by IsDangerousShare, and the buffer goes back through
 * NetApiBufferFree. On the 9x family, level 50 fills a fixed buffer whose records are read at byte
 * offsets under a fault guard; these are never judged and add 0 to the count. The family comes
 * from the platform id of GetVersionExA, and both functions are looked up in the library loaded by
 * name.
 */
#include "scan/share_scanner.h"

#include <lmcons.h>
#include <lmaccess.h>
#include <lmshare.h>
#include <string.h>

#include "base/listed_text.h"
#include "base/fault_guard.h"
#include "base/handles.h"
#include "base/osversion.h"
#include "base/textout.h"

namespace
{
enum
{
    LINE_SIZE = 1024,
    SHARE_LEVEL_NT = 2,
    SHARE_LEVEL_9X = 50,
    // Layout of a level-50 record: a 13-byte name at byte 0, the type byte at 13, and 32-bit
    // comment and path pointers at 16 and 20.
    SHARE50_NAME_SIZE = 13,
    SHARE50_TYPE_OFFSET = 13,
    SHARE50_COMMENT_OFFSET = 16,
    SHARE50_PATH_OFFSET = 20,
    // A status after which the records already in the buffer are still written.
    NET_MORE_DATA = 234
};

const DWORD kDangerousPermissions = ACCESS_WRITE | ACCESS_EXEC | ACCESS_DELETE;   // 0x02 0x08 0x10

typedef DWORD(WINAPI* NetShareEnumNtFn)(LPWSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD, LPDWORD);
typedef DWORD(WINAPI* NetApiBufferFreeFn)(LPVOID);

// ---- NT family ---------------------------------------------------------------------------

int RecordNtShare(const SHARE_INFO_2& share, HANDLE log, HANDLE resultFile)
{
    char name[SHARE_TEXT_SIZE];
    char path[SHARE_TEXT_SIZE];
    char comment[SHARE_TEXT_SIZE];
    ToAnsiText(share.shi2_netname, name, sizeof(name));
    ToAnsiText(share.shi2_path, path, sizeof(path));
    ToAnsiText(share.shi2_remark, comment, sizeof(comment));
    // Either test is enough, e.g. a read-only share with one open connection counts as dangerous,
    // while a read-only share with none does not.
    BOOL dangerous = IsDangerousShare(share.shi2_permissions, share.shi2_current_uses);

    char line[LINE_SIZE];
    CListedText listedName(name);
    CListedText listedComment(comment);
    CListedText listedPath(path);
    WriteLine(log, line, sizeof(line), "Shared Resource Name    :%s\r\n", listedName.Text());
    WriteLine(log, line, sizeof(line), "Shared Resource Comment :%s\r\n", listedComment.Text());
    WriteLine(log, line, sizeof(line), "Shared Resource Path    :%s\r\n", listedPath.Text());
    WriteLine(log, line, sizeof(line), "Share Status            :%s\r\n\r\n",
              dangerous ? "Dangerous Share or Unnecessary Share" : "Normal");
    // The result order is name, path, comment, which differs from the log's name, comment, path.
    WriteLine(resultFile, line, sizeof(line), "%d=%s=%s=%s=%s=%d\r\n", dangerous ? 1 : 0, listedName.Text(),
              listedPath.Text(), listedComment.Text(),
              NtShareTypeName(share.shi2_type), static_cast<int>(share.shi2_current_uses));
    return dangerous ? 1 : 0;
}

int ScanSharesNt(const CLibrary& library, HANDLE log, HANDLE resultFile)
{
    NetShareEnumNtFn enumShares = library.Proc<NetShareEnumNtFn>("NetShareEnum");
    if (!enumShares)
        return 0;
    LPBYTE buffer = NULL;
    DWORD entriesRead = 0;
    DWORD totalEntries = 0;
    DWORD resume = 0;
    // A NULL server name means the local machine; MAX_PREFERRED_LENGTH lets the call allocate room
    // for every entry.
    DWORD status = enumShares(NULL, SHARE_LEVEL_NT, &buffer, MAX_PREFERRED_LENGTH, &entriesRead, &totalEntries,
                              &resume);
    int dangerous = 0;
    if (status == 0 && buffer)
    {
        const SHARE_INFO_2* shares = reinterpret_cast<const SHARE_INFO_2*>(buffer);
        for (DWORD i = 0; i < entriesRead; ++i)
            dangerous += RecordNtShare(shares[i], log, resultFile);
    }
    // Freed on failure as well, whenever the call set a buffer.
    if (buffer)
    {
        NetApiBufferFreeFn freeBuffer = library.Proc<NetApiBufferFreeFn>("NetApiBufferFree");
        if (freeBuffer)
            freeBuffer(buffer);
    }
    return dangerous;
}

// ---- 9x family ---------------------------------------------------------------------------

struct Share50Formatting
{
    const BYTE* record;
    char* line;
    size_t lineSize;
};

const char* TextAt(const BYTE* field)
{
    DWORD address = 0;
    // Copied bytewise because records lie 42 bytes apart: record 1 starts at byte 42, so its
    // comment pointer sits at 58, which is not 4-byte aligned.
    memcpy(&address, field, sizeof(address));
    return address ? reinterpret_cast<const char*>(static_cast<ULONG_PTR>(address)) : "";
}

// Runs under a fault guard: the text pointers come from the system and may not be readable.
void FormatShare50Record(void* context)
{
    Share50Formatting* job = static_cast<Share50Formatting*>(context);
    char name[SHARE50_NAME_SIZE + 1];
    memcpy(name, job->record, SHARE50_NAME_SIZE);
    // Terminated at byte 13 whether or not the 13-byte field holds a terminator of its own.
    name[SHARE50_NAME_SIZE] = '\0';
    const char* comment = TextAt(job->record + SHARE50_COMMENT_OFFSET);
    const char* path = TextAt(job->record + SHARE50_PATH_OFFSET);
    // The verdict and the use count are written as 0; level 50 gives no permissions or use count
    // to judge.
    FormatLine(job->line, job->lineSize, "0=%s=%s=%s=%s=%d\r\n", CListedText(name).Text(), CListedText(path).Text(),
               CListedText(comment).Text(),
               Win9xShareTypeName(job->record[SHARE50_TYPE_OFFSET]), 0);
}

#ifndef _WIN64
typedef unsigned(WINAPI* NetShareEnum9xFn)(const char*, short, char*, unsigned short, unsigned short*,
                                           unsigned short*);
#endif

int ScanShares9x(const CLibrary& library, HANDLE log, HANDLE resultFile)
{
#ifdef _WIN64
    // No 9x system runs 64-bit programs, and level-50 records hold 32-bit text pointers.
    (void)library;
    (void)log;
    (void)resultFile;
#else
    // 2200 bytes hold 52 whole records (2200 / 42).
    CHeapBlock buffer(SHARE50_BUFFER_SIZE);
    NetShareEnum9xFn enumShares = library.Proc<NetShareEnum9xFn>("NetShareEnum");
    if (!enumShares || !buffer.Get())
        return 0;
    unsigned short entriesRead = 0;
    unsigned short totalEntries = 0;
    unsigned status = enumShares(NULL, SHARE_LEVEL_9X, buffer.As<char>(), SHARE50_BUFFER_SIZE, &entriesRead,
                                 &totalEntries);
    if (status == 0 || status == NET_MORE_DATA)
        WriteShare50Records(buffer.As<BYTE>(), SHARE50_BUFFER_SIZE, entriesRead, log, resultFile);
#endif
    // The 9x path adds nothing to the dangerous count.
    return 0;
}

BOOL IsNtFamily()
{
    OSVERSIONINFOA version;
    memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    // The result is not checked; if the call fails, the zeroed platform id is not NT, so the 9x
    // path is taken.
    GetVersionExA(&version);
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}
}

const char* NtShareTypeName(DWORD type)
{
    switch (type)
    {
    case STYPE_DISKTREE:
        return "Disk";
    case STYPE_PRINTQ:
        return "Printer";
    case STYPE_DEVICE:
        return "Device";
    case STYPE_IPC:
        return "IPC";
    default:
        // Special shares carry an extra bit, so e.g. a hidden disk share does not equal
        // STYPE_DISKTREE and is named "Network".
        return "Network";
    }
}

BOOL IsDangerousShare(DWORD permissions, DWORD currentUses)
{
    return currentUses > 0 || (permissions & kDangerousPermissions) != 0;
}

const char* Win9xShareTypeName(BYTE type)
{
    switch (type)
    {
    case 0:
        return "Disk Driver";
    case 1:
        return "Print queue";
    case 2:
        return "Communication device";
    case 3:
        return "Interprocess communication (IPC)";
    default:
        return "Unknown";
    }
}

void WriteShare50Records(const BYTE* buffer, size_t bufferSize, unsigned entryCount, HANDLE log,
                         HANDLE resultFile)
{
    size_t fitting = bufferSize / SHARE50_RECORD_SIZE;
    // Caps the count so no record is read past the buffer, e.g. 60 reported entries in 2200 bytes
    // become 52.
    if (entryCount > fitting)
        entryCount = static_cast<unsigned>(fitting);
    char line[LINE_SIZE];
    for (unsigned i = 0; i < entryCount; ++i)
    {
        Share50Formatting job = {buffer + i * SHARE50_RECORD_SIZE, line, sizeof(line)};
        // A record whose text pointers fault is dropped without writing anything.
        if (!RunGuarded(FormatShare50Record, &job))
            continue;
        // The same result-format line goes to the log; 9x shares get no labelled log block.
        WriteText(resultFile, line);
        WriteText(log, line);
    }
}

int ScanSharedResources(HANDLE hLog)
{
    CHandle resultFile(CreateReadableResultFile("sharedresource.tmp"));
    // Without the result file the step writes no banner and returns 0.
    if (!resultFile.IsValid())
        return 0;
    WriteSectionBanner(hLog, "All Shared Resource");

    BOOL ntFamily = IsNtFamily();
    CLibrary library(ntFamily ? "Netapi32" : "Svrapi");
    return ntFamily ? ScanSharesNt(library, hLog, resultFile) : ScanShares9x(library, hLog, resultFile);
}
