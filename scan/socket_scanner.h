#pragma once
// Step 2 of a run: the sockets every running process holds open, found by copying the
// process's handles into this process and asking Winsock about each copy ("socket.tmp", log
// section "All Socket Port"). Winsock must have been started for the process.
// Where a copy's socket type or listening state cannot be read (Wine refuses option queries on
// sockets of other processes, and so do some layered providers), the system's own TCP and UDP
// tables tell them by the socket's local address and port.

#include <windows.h>

#include "base/handles.h"

// Handle values tried in a process that the system's handle table does not list: 100 up to 1996
// in steps of 4.
enum
{
    FIRST_SOCKET_HANDLE_VALUE = 100,
    SOCKET_HANDLE_VALUE_END = 2000,
    SOCKET_HANDLE_VALUE_STEP = 4
};

// Where the handle values to try come from.
enum class SocketHandleSource
{
    // Every value that the system's handle table lists for the process (see CHandleTableSnapshot),
    // whatever its value: small programs hold their first sockets below 100, busy ones above
    // 2000. The values 100 to 1996 for a process the table does not list, or every process when
    // there is no table.
    ListedHandles,
    // The values 100 to 1996 in every process, as without a handle table.
    EveryValue
};

// "TCP", "UDP", "RAW" by socket type, "Unkown" for any other.
const char* SocketProtocolName(int socketType);

// Returns the number of sockets recorded as suspicious.
int ScanSocketPorts(HANDLE hLog);
int ScanSocketPortsFrom(HANDLE hLog, SocketHandleSource source);

// The handles of all processes as the system lists them at one moment: those of the object type
// that sockets have (every process holds some, its current folder at least), or all of them
// where that type cannot be told.
class CHandleTableSnapshot
{
public:
    CHandleTableSnapshot() : m_count(0) {}
    CHandleTableSnapshot(const CHandleTableSnapshot&) = delete;
    CHandleTableSnapshot& operator=(const CHandleTableSnapshot&) = delete;

    // FALSE when the system gives no handle table (the 9x family, or a failing query).
    BOOL Take();
    struct Entry
    {
        ULONG_PTR processId;
        ULONG_PTR handleValue;
    };

    // The process's entries, in increasing handle value; FALSE when the table has none.
    BOOL FindProcess(DWORD processId, const Entry** first, DWORD* count) const;
    DWORD Count() const { return m_count; }

private:
    CHeapBlock m_entries;   // Entry[m_count], sorted by process id, then handle value
    DWORD m_count;
};
