#include <winsock2.h>

#include "scan/socket_scanner.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "base/fault_guard.h"
#include "app/globals.h"
#include "base/osversion.h"
#include "base/textout.h"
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
const int kSocketLevel = 0xFFFF;          // SOL_SOCKET
const int kOptionType = 0x1008;           // SO_TYPE
const int kOptionListening = 2;           // SO_ACCEPTCONN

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

// ---- one socket --------------------------------------------------------------------------

struct SocketFacts
{
    int type;
    int listening;
    int port;
    char address[ADDRESS_TEXT_SIZE];
    char portText[PORT_TEXT_SIZE];
};

// FALSE when the handle is not an IPv4 socket.
BOOL ReadSocketFacts(HANDLE copy, SocketFacts* facts)
{
    SOCKET socketHandle = reinterpret_cast<SOCKET>(copy);
    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    int localSize = sizeof(local);
    if (getsockname(socketHandle, reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return FALSE;

    facts->type = 0;
    int optionSize = sizeof(facts->type);
    getsockopt(socketHandle, kSocketLevel, kOptionType, reinterpret_cast<char*>(&facts->type), &optionSize);
    facts->listening = 0;
    optionSize = sizeof(facts->listening);
    getsockopt(socketHandle, kSocketLevel, kOptionListening, reinterpret_cast<char*>(&facts->listening),
               &optionSize);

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
    const CHandleTableSnapshot::Entry* listed;   // NULL: try every value
    DWORD listedCount;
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
    if (ReadSocketFacts(exam->copy, &facts))
        RecordSocket(exam, facts);
    CloseHandle(exam->copy);
    exam->copy = NULL;
}

bool IsExaminedValue(ULONG_PTR value)
{
    return value >= FIRST_SOCKET_HANDLE_VALUE && value < SOCKET_HANDLE_VALUE_END &&
           value % SOCKET_HANDLE_VALUE_STEP == 0;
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
    {
        if (IsExaminedValue(exam->listed[i].handleValue))
            ExamineHandleValue(exam, exam->listed[i].handleValue);
    }
}

int ExamineProcess(const CProcessEntry& entry, const CHandleTableSnapshot* table, HANDLE log, HANDLE resultFile)
{
    CHandle process(OpenProcess(PROCESS_DUP_HANDLE, TRUE, entry.ProcessId()));
    if (!process.IsValid())
        return 0;
    ProcessExamination exam;
    memset(&exam, 0, sizeof(exam));
    exam.process = process;
    exam.processId = entry.ProcessId();
    exam.processName = entry.Name();
    exam.log = log;
    exam.resultFile = resultFile;
    if (table && !table->FindProcess(entry.ProcessId(), &exam.listed, &exam.listedCount))
        exam.listed = NULL;   // started after the table was read: try every value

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
    CHeapBlock raw;
    ULONG filled = QueryHandleTable(&raw);
    const ULONG header = offsetof(SystemHandleInformationEx, handles);
    if (filled < header)
        return FALSE;
    const SystemHandleInformationEx* table = raw.As<SystemHandleInformationEx>();
    ULONG_PTR count = table->handleCount;
    ULONG_PTR fitting = (filled - header) / sizeof(SystemHandleEntryEx);
    if (count > fitting)
        count = fitting;
    if (!m_entries.Allocate((count ? count : 1) * sizeof(Entry)))
        return FALSE;
    Entry* entries = m_entries.As<Entry>();
    for (ULONG_PTR i = 0; i < count; ++i)
    {
        entries[i].processId = table->handles[i].processId;
        entries[i].handleValue = table->handles[i].handleValue;
    }
    m_count = static_cast<DWORD>(count);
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
        return 0;
    WriteSectionBanner(hLog, "All Socket Port");

    CProcessEnumerator enumerator;
    enumerator.SelectMethod(IsWin9x() ? EnumMethod::ToolHelp : EnumMethod::Psapi);
    CHandleTableSnapshot table;
    BOOL haveTable = source == SocketHandleSource::ListedHandles && table.Take();

    int suspicious = 0;
    CProcessEntry entry;
    for (BOOL more = enumerator.FirstProcess(&entry); more; more = enumerator.NextProcess(&entry))
        suspicious += ExamineProcess(entry, haveTable ? &table : NULL, hLog, resultFile.Handle());
    return suspicious;
}

int ScanSocketPorts(HANDLE hLog)
{
    return ScanSocketPortsFrom(hLog, SocketHandleSource::ListedHandles);
}
