#pragma once
// CPageOpeningPort: the sockets of the last run ("socket.tmp"), the selected one's protocol,
// address, port, listening state, process and verdict, and Close Port, which ends the owning
// process after a question (never one Windows or this program cannot live without) and removes
// every line of that process. "socket.tmp" is left as the run wrote it.

#include "pages/detail_page.h"

struct SocketRecord
{
    int flagged;            // the line's verdict is not "0"
    char protocol[10];
    char port[10];          // decimal text
    char localAddress[16];
    int listening;          // the last field is "yes" in any case
    char processName[260];
    DWORD processId;
};

// "flag=pid=protocol=address=port=process=listening\r\n"; FALSE for a line that cannot be split so.
BOOL ParseSocketLine(char* line, int length, SocketRecord* record);
// "%s : %5s : %s": protocol, port right-aligned in five characters, address.
void SocketListText(const SocketRecord& record, char* text, size_t size);

// Ends the process through `endProcess` (RepairEndProcess on the page) under a fault guard:
// FALSE when a fault ended the call, and the page then says "Exception when closing port";
// otherwise TRUE with the call's result in *result.
struct RepairResult;
typedef RepairResult (*EndProcessFunction)(DWORD processId);
BOOL EndProcessGuarded(EndProcessFunction endProcess, DWORD processId, RepairResult* result);

class CPageOpeningPort : public CRecordPage<SocketRecord>
{
public:
    CPageOpeningPort();

protected:
    BOOL Parse(char* line, int length, SocketRecord& record) override;
    void ListText(const SocketRecord& record, char* text, size_t size) const override;
    void Show(const SocketRecord& record) override;
    void OnAction(int buttonId) override;

private:
    void ClosePort();
    void RemoveLinesOfProcess(DWORD processId);
};
