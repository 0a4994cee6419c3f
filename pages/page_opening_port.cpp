/*
 * Lists the open sockets from "socket.tmp" and closes a port by ending the process that owns it,
 * which closes all of that process's ports. ClosePort refuses protected processes before asking
 * the user anything. It then runs RepairEndProcess through EndProcessGuarded, which uses
 * RunGuarded so that a fault during the call becomes a FALSE return. When the process has ended,
 * every listed line with that process id is removed.
 */
#include "pages/page_opening_port.h"

#include <stdlib.h>

#include "base/fault_guard.h"
#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// The six fields are the process id, protocol, local address, port, process name and listening
// flag.
enum { LINE_SIZE = 1024, FIELD_COUNT = 6, MESSAGE_SIZE = 512 };

const PageLayout kPortLayout = {IDD_PAGE_OPENINGPORT, "socket.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                {{IDC_PORT_CLOSE, IDB_PAGE_CHANGE}, {0, 0}}};

// Carries the function, its argument and its result through RunGuarded's context pointer.
struct EndProcessCall
{
    EndProcessFunction endProcess;
    DWORD processId;
    RepairResult result;
};

void CallEndProcess(void* context)
{
    EndProcessCall* call = static_cast<EndProcessCall*>(context);
    call->result = call->endProcess(call->processId);
}
}

BOOL EndProcessGuarded(EndProcessFunction endProcess, DWORD processId, RepairResult* result)
{
    // The result is copied out only when RunGuarded returns TRUE; on FALSE, *result is left
    // untouched.
    EndProcessCall call = {endProcess, processId, {REPAIR_REFUSED, 0}};
    if (!RunGuarded(CallEndProcess, &call))
        return FALSE;
    *result = call.result;
    return TRUE;
}

BOOL ParseSocketLine(char* line, int length, SocketRecord* record)
{
    // The second character must be "=", so the verdict is a single character.
    if (length < 2 || line[1] != '=')
        return FALSE;
    record->flagged = line[0] != '0';
    char* fields[FIELD_COUNT] = {NULL, NULL, NULL, NULL, NULL, NULL};
    if (!SplitResultLine(line, length, 2, fields, FIELD_COUNT))
        return FALSE;
    // A field that is not a number gives process id 0.
    record->processId = strtoul(fields[0], NULL, 10);
    CopyText(record->protocol, sizeof(record->protocol), fields[1]);
    CopyText(record->localAddress, sizeof(record->localAddress), fields[2]);
    CopyText(record->port, sizeof(record->port), fields[3]);
    CopyText(record->processName, sizeof(record->processName), fields[4]);
    // Only "yes", in any letter case, marks the socket as listening.
    record->listening = lstrcmpiA(fields[5], "yes") == 0;
    return TRUE;
}

void SocketListText(const SocketRecord& record, char* text, size_t size)
{
    FormatText(text, size, "%s : %5s : %s", record.protocol, record.port, record.localAddress);
}

CPageOpeningPort::CPageOpeningPort() : CRecordPage(kPortLayout)
{
}

BOOL CPageOpeningPort::Parse(char* line, int length, SocketRecord& record)
{
    return ParseSocketLine(line, length, &record);
}

void CPageOpeningPort::ListText(const SocketRecord& record, char* text, size_t size) const
{
    SocketListText(record, text, size);
}

void CPageOpeningPort::Show(const SocketRecord& record)
{
    ShowField(IDC_PORT_PROTOCOL, record.protocol);
    ShowField(IDC_PORT_NUMBER, record.port);
    ShowField(IDC_PORT_LOCAL_IP, record.localAddress);
    ShowField(IDC_PORT_LISTENING, record.listening ? "Yes" : "No");
    ShowField(IDC_PORT_PROCESS, record.processName);
    ShowField(IDC_PORT_MALICIOUS, record.flagged ? "This port might be a trojan port" : "Not sure");
}

void CPageOpeningPort::OnAction(int)
{
    ClosePort();
}

void CPageOpeningPort::ClosePort()
{
    SocketRecord* record = Selected();
    if (!record)
        return;
    // Refused before the question: there is nothing to decide.
    if (IsProtectedProcess(record->processId))
    {
        Message(ProtectedProcessMessage(record->processId), "Prompt");
        return;
    }
    if (Message("This operation will terminate the relevant process and all of its ports, do you want to continue?",
                "Prompt", MB_YESNO) != IDYES)
        return;

    // A fault while the process is opened or ended is the one outcome the system does not
    // describe: the action ends with a message of its own, and the list stays as it was.
    RepairResult result = {REPAIR_REFUSED, 0};
    if (!EndProcessGuarded(RepairEndProcess, record->processId, &result))
    {
        Message("Exception when closing port", NULL);
        return;
    }
    // When ReportNotRecorded has reported the result, no further message is shown.
    if (ReportNotRecorded(result))
        return;
    char message[MESSAGE_SIZE];
    switch (result.outcome)
    {
    case REPAIR_DONE:
        // The message is formatted before the lines are removed, since record may point at one of
        // the removed lines.
        FormatText(message, sizeof(message), "All ports opened by %s are closed.", record->processName);
        RemoveLinesOfProcess(record->processId);
        break;
    // The repair call itself can find the process protected even though the check before the
    // question passed.
    case REPAIR_PROTECTED:
        Message(ProtectedProcessMessage(record->processId), "Prompt");
        return;
    case REPAIR_NOT_OPENED:
        FormatText(message, sizeof(message), "Can't open process : %s Error Code : %d", record->processName,
                   static_cast<int>(result.error));
        break;
    default:
        FormatText(message, sizeof(message), "Terminate Process Failed, Error Code :%d", static_cast<int>(result.error));
        break;
    }
    Message(message, NULL);
}

void CPageOpeningPort::RemoveLinesOfProcess(DWORD processId)
{
    // The loop walks backwards, so each RemoveEntry leaves the indices still to be visited
    // unchanged.
    for (int i = EntryCount() - 1; i >= 0; --i)
    {
        const SocketRecord* record = At(i);
        if (record && record->processId == processId)
            RemoveEntry(i);
    }
}
