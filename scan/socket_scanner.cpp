#include <winsock2.h>
#include <iphlpapi.h>

#include "scan/socket_scanner.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "app/globals.h"
#include "base/fault_guard.h"
#include "base/osversion.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"
#include "scan/process_enum.h"

namespace
{
enum
{
    LINE_SIZE = 1024,
    ADDRESS_TEXT_SIZE = 16,
    PORT_TEXT_SIZE = 8
};

const DWORD kDuplicateAccess = 0xF0000;   // delete, read control, write DAC, write owner

// ---- the system's handle table -----------------------------------------------------------

// SystemExtendedHandleInformation (64): full-width process ids and handle values.
const ULONG kSystemExtendedHandleInformation = 64;
const LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
const ULONG kHandleTableMaxBytes = 256u * 1024 * 1024;

struct SystemHandleEntryEx
{
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG handleAttributes;
    ULONG reserved;
};

struct SystemHandleInformationEx
{
    ULONG_PTR handleCount;
    ULONG_PTR reserved;
    SystemHandleEntryEx handles[1];
};

typedef LONG(WINAPI* QuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);

int CompareEntries(const void* left, const void* right)
{
    const CHandleTableSnapshot::Entry* a = static_cast<const CHandleTableSnapshot::Entry*>(left);
    const CHandleTableSnapshot::Entry* b = static_cast<const CHandleTableSnapshot::Entry*>(right);
    if (a->processId != b->processId)
        return a->processId < b->processId ? -1 : 1;
    if (a->handleValue != b->handleValue)
        return a->handleValue < b->handleValue ? -1 : 1;
    return 0;
}

// Reads the whole table into raw, growing the buffer until it fits. Returns the bytes filled.
ULONG QueryHandleTable(CHeapBlock* raw)
{
    CLibrary ntdll("ntdll");
    QuerySystemInformationFn query = ntdll.Proc<QuerySystemInformationFn>("NtQuerySystemInformation");
    if (!query)
        return 0;
    ULONG size = 64 * 1024;
    while (size <= kHandleTableMaxBytes)
    {
        if (!raw->Allocate(size))
            return 0;
        ULONG filled = 0;
        LONG status = query(kSystemExtendedHandleInformation, raw->Get(), size, &filled);
        if (status == 0)
            return filled;
        if (status != kStatusInfoLengthMismatch)
            return 0;
        // Handles come and go between the calls: leave room for some more.
        ULONG next = filled > size ? filled + filled / 4 : size * 2;
        size = next > size ? next : size * 2;
    }
    return 0;
}

// The object type index of one of this process's handles.
bool FindObjectType(const SystemHandleInformationEx* table, ULONG_PTR count, SOCKET own, USHORT* type)
{
    for (ULONG_PTR i = 0; i < count; ++i)
    {
        const SystemHandleEntryEx& handle = table->handles[i];
        if (handle.processId == GetCurrentProcessId() && handle.handleValue == static_cast<ULONG_PTR>(own))
        {
            *type = handle.objectTypeIndex;
            return true;
        }
    }
    return false;
}

// ---- the system's tables of TCP and UDP endpoints -------------------------------------------

// One endpoint of the system's tables, with what the scan compares.
struct Endpoint
{
    DWORD address;      // network byte order, as sockaddr_in holds it
    u_short port;       // network byte order
    DWORD processId;    // 0 where the table does not tell
    bool tcp;
    bool listening;
};

// Which endpoints have a socket's local address and port.
struct EndpointMatch
{
    bool tcpListening;
    bool tcpOther;
    bool udp;
    bool Any() const { return tcpListening || tcpOther || udp; }
};

// Reads one table through query(buffer, size), growing the buffer while endpoints come and go
// between the calls.
template <class Query>
bool ReadEndpointTable(Query query, CHeapBlock* table)
{
    ULONG size = 0;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        DWORD status = query(table->Get(), &size);
        if (status == NO_ERROR)
            return true;
        if (status != ERROR_INSUFFICIENT_BUFFER || !table->Allocate(size + size / 4))
            return false;
        size += size / 4;
    }
    return false;
}

// The system's TCP and UDP tables, read once per scan when the first socket needs them: with the
// owning process of each endpoint where the system tells it (Windows XP SP2 and later, Wine), so
// that another program's endpoint on the same port number cannot blur the answer.
class CEndpointTables
{
public:
    CEndpointTables() : m_read(false), m_count(0) {}

    // The endpoints of the socket's address and port: those of the process that holds it where
    // it has any there, otherwise anybody's (a socket it inherited is listed for its creator).
    EndpointMatch Find(const sockaddr_in& local, DWORD processId)
    {
        if (!m_read)
            Read();
        EndpointMatch match = Match(local, processId);
        return match.Any() ? match : Match(local, 0);
    }

private:
    typedef DWORD(WINAPI* GetTableFn)(void* table, ULONG* size, BOOL sorted);
    typedef DWORD(WINAPI* GetExtendedTableFn)(void* table, ULONG* size, BOOL sorted, ULONG family, int tableClass,
                                              ULONG reserved);

    // processId 0: any process.
    EndpointMatch Match(const sockaddr_in& local, DWORD processId) const
    {
        EndpointMatch match = {false, false, false};
        const Endpoint* endpoints = m_endpoints.As<Endpoint>();
        for (DWORD i = 0; i < m_count; ++i)
        {
            const Endpoint& e = endpoints[i];
            if (e.address != local.sin_addr.s_addr || e.port != local.sin_port ||
                (processId && e.processId != processId))
                continue;
            if (!e.tcp)
                match.udp = true;
            else if (e.listening)
                match.tcpListening = true;
            else
                match.tcpOther = true;
        }
        return match;
    }

    void Read()
    {
        m_read = true;
        // Loaded by name: the system starts where the library is missing (early Windows 9x).
        CLibrary iphlpapi("iphlpapi");
        GetExtendedTableFn getTcpOwners = iphlpapi.Proc<GetExtendedTableFn>("GetExtendedTcpTable");
        GetExtendedTableFn getUdpOwners = iphlpapi.Proc<GetExtendedTableFn>("GetExtendedUdpTable");
        CHeapBlock tcp;
        CHeapBlock udp;
        auto tcpOwners = [&](void* table, ULONG* size) {
            return getTcpOwners(table, size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
        };
        auto udpOwners = [&](void* table, ULONG* size) {
            return getUdpOwners(table, size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
        };
        if (getTcpOwners && getUdpOwners && ReadEndpointTable(tcpOwners, &tcp) && ReadEndpointTable(udpOwners, &udp))
        {
            const MIB_TCPTABLE_OWNER_PID* tcpRows = tcp.As<MIB_TCPTABLE_OWNER_PID>();
            const MIB_UDPTABLE_OWNER_PID* udpRows = udp.As<MIB_UDPTABLE_OWNER_PID>();
            if (!Reserve(tcpRows->dwNumEntries + udpRows->dwNumEntries))
                return;
            for (DWORD i = 0; i < tcpRows->dwNumEntries; ++i)
            {
                const MIB_TCPROW_OWNER_PID& row = tcpRows->table[i];
                AddTcp(row.dwState, row.dwLocalAddr, row.dwLocalPort, row.dwOwningPid);
            }
            for (DWORD i = 0; i < udpRows->dwNumEntries; ++i)
                AddUdp(udpRows->table[i].dwLocalAddr, udpRows->table[i].dwLocalPort, udpRows->table[i].dwOwningPid);
            return;
        }

        GetTableFn getTcp = iphlpapi.Proc<GetTableFn>("GetTcpTable");
        GetTableFn getUdp = iphlpapi.Proc<GetTableFn>("GetUdpTable");
        auto tcpEndpoints = [&](void* table, ULONG* size) { return getTcp(table, size, FALSE); };
        auto udpEndpoints = [&](void* table, ULONG* size) { return getUdp(table, size, FALSE); };
        if (!getTcp || !getUdp || !ReadEndpointTable(tcpEndpoints, &tcp) || !ReadEndpointTable(udpEndpoints, &udp))
        {
            SV_TRACE("socket: no TCP and UDP tables (error %lu)", GetLastError());
            return;
        }
        const MIB_TCPTABLE* tcpRows = tcp.As<MIB_TCPTABLE>();
        const MIB_UDPTABLE* udpRows = udp.As<MIB_UDPTABLE>();
        if (!Reserve(tcpRows->dwNumEntries + udpRows->dwNumEntries))
            return;
        for (DWORD i = 0; i < tcpRows->dwNumEntries; ++i)
        {
            const MIB_TCPROW& row = tcpRows->table[i];
            AddTcp(row.dwState, row.dwLocalAddr, row.dwLocalPort, 0);
        }
        for (DWORD i = 0; i < udpRows->dwNumEntries; ++i)
            AddUdp(udpRows->table[i].dwLocalAddr, udpRows->table[i].dwLocalPort, 0);
    }

    bool Reserve(DWORD rows)
    {
        return m_endpoints.Allocate((rows ? rows : 1) * sizeof(Endpoint));
    }

    // The port takes the low 16 bits of the row's field, in network byte order.
    void AddTcp(DWORD state, DWORD address, DWORD port, DWORD processId)
    {
        // A connection waiting out its time after being closed has no socket any more.
        if (state == MIB_TCP_STATE_TIME_WAIT)
            return;
        Endpoint e = {address, static_cast<u_short>(port), processId, true, state == MIB_TCP_STATE_LISTEN};
        m_endpoints.As<Endpoint>()[m_count++] = e;
    }

    void AddUdp(DWORD address, DWORD port, DWORD processId)
    {
        Endpoint e = {address, static_cast<u_short>(port), processId, false, false};
        m_endpoints.As<Endpoint>()[m_count++] = e;
    }

    bool m_read;
    CHeapBlock m_endpoints;   // Endpoint[m_count]; none when the tables are unreadable
    DWORD m_count;
};

// ---- one socket --------------------------------------------------------------------------

struct SocketFacts
{
    int type;
    int listening;
    int port;
    char address[ADDRESS_TEXT_SIZE];
    char portText[PORT_TEXT_SIZE];
};

// FALSE when the option cannot be read; the value is then 0.
bool ReadSocketOption(SOCKET socketHandle, int option, int* value)
{
    *value = 0;
    int size = sizeof(*value);
    return getsockopt(socketHandle, SOL_SOCKET, option, reinterpret_cast<char*>(value), &size) == 0;
}

// What the options did not tell, from the endpoint tables: a TCP endpoint makes the socket TCP and
// its LISTEN state listening, a UDP endpoint makes it UDP. Where both tables have the address and
// port, the protocol stays unknown; where a listening and another TCP endpoint share them (a
// listener bound to one address and a connection it accepted), the state stays "not listening".
void CompleteFromTables(const sockaddr_in& local, DWORD processId, bool typeRead, bool listeningRead,
                        CEndpointTables* tables, SocketFacts* facts)
{
    EndpointMatch match = tables->Find(local, processId);
    const bool tcp = match.tcpListening || match.tcpOther;
    if (!typeRead && tcp != match.udp)
        facts->type = tcp ? SOCK_STREAM : SOCK_DGRAM;
    if (!listeningRead && facts->type == SOCK_STREAM)
        facts->listening = match.tcpListening && !match.tcpOther ? 1 : 0;
}

// FALSE when the handle is not an IPv4 socket. processId: the process that holds the socket.
BOOL ReadSocketFacts(HANDLE copy, DWORD processId, CEndpointTables* tables, SocketFacts* facts)
{
    SOCKET socketHandle = reinterpret_cast<SOCKET>(copy);
    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    int localSize = sizeof(local);
    if (getsockname(socketHandle, reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return FALSE;

    bool typeRead = ReadSocketOption(socketHandle, SO_TYPE, &facts->type);
    bool listeningRead = ReadSocketOption(socketHandle, SO_ACCEPTCONN, &facts->listening);
    if (!typeRead || !listeningRead)
        CompleteFromTables(local, processId, typeRead, listeningRead, tables, facts);

    const unsigned char* octets = reinterpret_cast<const unsigned char*>(&local.sin_addr);
    FormatText(facts->address, sizeof(facts->address), "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    facts->port = ntohs(local.sin_port);
    FormatText(facts->portText, sizeof(facts->portText), "%d", facts->port);
    return TRUE;
}

// Any one of the three verdicts marks the socket suspicious.
BOOL IsSocketSuspicious(const SocketFacts& facts, const char* processName)
{
    if (!g_pReference)
        return FALSE;
    int portFlag = 0;
    char portText[REF_SHORT_TEXT_SIZE];
    memset(portText, 0, sizeof(portText));
    g_pReference->CheckPort(facts.port, facts.type == SOCK_STREAM, facts.listening, &portFlag, portText);
    int ownerFlag = 0;
    g_pReference->CheckPortProcess(processName, &ownerFlag);
    int processFlag = 0;
    g_pReference->CheckProcess(processName, NULL, &processFlag);
    return portFlag != 0 || ownerFlag != 0 || processFlag != 0;
}

// ---- one process -------------------------------------------------------------------------

struct ProcessExamination
{
    HANDLE process;
    DWORD processId;
    const char* processName;
    const CHandleTableSnapshot::Entry* listed;   // NULL: try the values 100 to 1996
    DWORD listedCount;
    CEndpointTables* tables;
    HANDLE log;
    HANDLE resultFile;
    HANDLE copy;        // the copy being examined; closed by the caller after a fault
    int suspicious;
};

void RecordSocket(ProcessExamination* exam, const SocketFacts& facts)
{
    BOOL suspicious = IsSocketSuspicious(facts, exam->processName);
    const char* protocol = SocketProtocolName(facts.type);
    const char* listening = facts.listening ? "Yes" : "No";
    char line[LINE_SIZE];
    WriteLine(exam->log, line, sizeof(line), "Protocol     :%s\r\n", protocol);
    WriteLine(exam->log, line, sizeof(line), "Port Number  :%d\r\n", facts.port);
    WriteLine(exam->log, line, sizeof(line), "Local IP     :%s\r\n", facts.address);
    WriteLine(exam->log, line, sizeof(line), "Listening    :%s\r\n", listening);
    WriteLine(exam->log, line, sizeof(line), "Process      :%s\r\n", exam->processName);
    WriteLine(exam->log, line, sizeof(line), "Suspicious   :%s\r\n\r\n", suspicious ? "Yes" : "No");
    WriteLine(exam->resultFile, line, sizeof(line), "%d=%d=%s=%s=%s=%s=%s\r\n", suspicious ? 1 : 0,
              static_cast<int>(exam->processId), protocol, facts.address, facts.portText, exam->processName,
              listening);
    if (suspicious)
        ++exam->suspicious;
}

void ExamineHandleValue(ProcessExamination* exam, ULONG_PTR value)
{
    exam->copy = NULL;
    if (!DuplicateHandle(exam->process, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &exam->copy,
                         kDuplicateAccess, FALSE, 0))
        return;   // the value is not in use there: the copy stayed 0
    SocketFacts facts;
    if (ReadSocketFacts(exam->copy, exam->processId, exam->tables, &facts))
        RecordSocket(exam, facts);
    CloseHandle(exam->copy);
    exam->copy = NULL;
}

// Runs under a fault guard: anything a foreign handle does to us ends this process's turn only.
void ExamineProcessHandles(void* context)
{
    ProcessExamination* exam = static_cast<ProcessExamination*>(context);
    if (!exam->listed)
    {
        for (ULONG_PTR value = FIRST_SOCKET_HANDLE_VALUE; value < SOCKET_HANDLE_VALUE_END;
             value += SOCKET_HANDLE_VALUE_STEP)
            ExamineHandleValue(exam, value);
        return;
    }
    for (DWORD i = 0; i < exam->listedCount; ++i)
        ExamineHandleValue(exam, exam->listed[i].handleValue);
}

int ExamineProcess(const CProcessEntry& entry, const CHandleTableSnapshot* table, CEndpointTables* tables, HANDLE log,
                   HANDLE resultFile)
{
    CHandle process(OpenProcess(PROCESS_DUP_HANDLE, TRUE, entry.ProcessId()));
    if (!process.IsValid())
        return 0;
    ProcessExamination exam;
    memset(&exam, 0, sizeof(exam));
    exam.process = process;
    exam.processId = entry.ProcessId();
    exam.processName = entry.Name();
    exam.tables = tables;
    exam.log = log;
    exam.resultFile = resultFile;
    if (table && !table->FindProcess(entry.ProcessId(), &exam.listed, &exam.listedCount))
        exam.listed = NULL;   // started after the table was read

    if (!RunGuarded(ExamineProcessHandles, &exam) && exam.copy)
        CloseHandle(exam.copy);
    return exam.suspicious;
}
}

const char* SocketProtocolName(int socketType)
{
    switch (socketType)
    {
    case SOCK_STREAM:
        return "TCP";
    case SOCK_DGRAM:
        return "UDP";
    case SOCK_RAW:
        return "RAW";
    default:
        return "Unkown";   // spelled as the opening port page and earlier logs expect
    }
}

BOOL CHandleTableSnapshot::Take()
{
    m_entries.Free();
    m_count = 0;
    // A socket of this process's own, open while the table is read, shows which object type
    // sockets have there (Windows and Wine number the types differently).
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    CHeapBlock raw;
    ULONG filled = QueryHandleTable(&raw);
    const ULONG header = offsetof(SystemHandleInformationEx, handles);
    const SystemHandleInformationEx* table = raw.As<SystemHandleInformationEx>();
    ULONG_PTR count = 0;
    if (filled >= header)
    {
        ULONG_PTR fitting = (filled - header) / sizeof(SystemHandleEntryEx);
        count = table->handleCount < fitting ? table->handleCount : fitting;
    }
    USHORT socketType = 0;
    const bool typeKnown = probe != INVALID_SOCKET && FindObjectType(table, count, probe, &socketType);
    if (probe != INVALID_SOCKET)
        closesocket(probe);
    if (filled < header || !m_entries.Allocate((count ? count : 1) * sizeof(Entry)))
        return FALSE;

    Entry* entries = m_entries.As<Entry>();
    DWORD kept = 0;
    for (ULONG_PTR i = 0; i < count; ++i)
    {
        // Handles of any other type (events, keys, threads, ...) cannot be sockets.
        if (typeKnown && table->handles[i].objectTypeIndex != socketType)
            continue;
        entries[kept].processId = table->handles[i].processId;
        entries[kept].handleValue = table->handles[i].handleValue;
        ++kept;
    }
    m_count = kept;
    qsort(entries, m_count, sizeof(Entry), CompareEntries);
    return TRUE;
}

BOOL CHandleTableSnapshot::FindProcess(DWORD processId, const Entry** first, DWORD* count) const
{
    const Entry* entries = m_entries.As<Entry>();
    DWORD low = 0;
    DWORD high = m_count;
    while (low < high)
    {
        DWORD middle = low + (high - low) / 2;
        if (entries[middle].processId < processId)
            low = middle + 1;
        else
            high = middle;
    }
    DWORD end = low;
    while (end < m_count && entries[end].processId == processId)
        ++end;
    if (end == low)
        return FALSE;
    *first = entries + low;
    *count = end - low;
    return TRUE;
}

int ScanSocketPortsFrom(HANDLE hLog, SocketHandleSource source)
{
    CResultFile resultFile;
    if (!resultFile.Create("socket.tmp"))
    {
        SV_TRACE("socket: cannot create socket.tmp (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All Socket Port");

    CProcessEnumerator enumerator;
    enumerator.SelectMethod(IsWin9x() ? EnumMethod::ToolHelp : EnumMethod::Psapi);
    CHandleTableSnapshot table;
    BOOL haveTable = source == SocketHandleSource::ListedHandles && table.Take();
    if (source == SocketHandleSource::ListedHandles && !haveTable)
        SV_TRACE("socket: handle table unreadable; trying the values %d to %d in every process",
                 FIRST_SOCKET_HANDLE_VALUE, SOCKET_HANDLE_VALUE_END - SOCKET_HANDLE_VALUE_STEP);
    CEndpointTables tables;

    int suspicious = 0;
    CProcessEntry entry;
    for (BOOL more = enumerator.FirstProcess(&entry); more; more = enumerator.NextProcess(&entry))
        suspicious += ExamineProcess(entry, haveTable ? &table : NULL, &tables, hLog, resultFile.Handle());
    return suspicious;
}

int ScanSocketPorts(HANDLE hLog)
{
    return ScanSocketPortsFrom(hLog, SocketHandleSource::ListedHandles);
}
