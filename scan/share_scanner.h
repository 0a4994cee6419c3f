#pragma once
// Step 3 of a run: the resources the machine shares on the network ("sharedresource.tmp", log
// section "All Shared Resource"), each judged by its own rule. The share functions are loaded
// at run time by library name: "Netapi32" on the NT family, "Svrapi" on the 9x family, through
// the system's normal library search and nothing else.

#include <windows.h>
#include <stddef.h>

enum
{
    SHARE_TEXT_SIZE = 260,
    SHARE50_RECORD_SIZE = 42,      // level-50 record of the 9x family
    SHARE50_BUFFER_SIZE = 2200
};

// Returns the number of shares judged dangerous (always 0 on the 9x family).
int ScanSharedResources(HANDLE hLog);

// NT family: type name by share type ("Network" for any other value, special shares included).
const char* NtShareTypeName(DWORD type);
// NT family: open connections, or write, execute or delete permission, make a share dangerous.
BOOL IsDangerousShare(DWORD permissions, DWORD currentUses);

// 9x family: type name by the record's type byte.
const char* Win9xShareTypeName(BYTE type);
// Walks entryCount level-50 records at the start of buffer (never past bufferSize bytes) and
// writes "0=name=path=comment=type=0\r\n" for each to the result file and to the log. The
// records' text pointers are 32-bit addresses; an entry whose texts cannot be read is skipped.
void WriteShare50Records(const BYTE* buffer, size_t bufferSize, unsigned entryCount, HANDLE log,
                         HANDLE resultFile);
