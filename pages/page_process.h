#pragma once
// CPageProcess: the processes of the last run ("process.tmp"), the selected one's id, name and
// verdict, and Terminate, which ends it (never a process Windows or this program cannot live
// without) and rewrites "process.tmp" without it.

#include "pages/detail_page.h"
#include "repair/repair.h"

struct ProcessRecord
{
    int flagged;          // the line's verdict is not "0"
    DWORD processId;
    char name[260];
    char text[100];       // the reference component's text; longer texts keep 99 characters
};

// "0=id=name\r\n" or "1=id=name=text\r\n"; FALSE for a line that cannot be split so.
BOOL ParseProcessLine(char* line, int length, ProcessRecord* record);
int FormatProcessLine(const ProcessRecord& record, char* line, size_t size);
// What Terminate says when the process was not ended (caption "Prompt").
const char* TerminateFailureText(const RepairResult& result, DWORD processId);

class CPageProcess : public CRecordPage<ProcessRecord>
{
public:
    CPageProcess();

protected:
    BOOL Parse(char* line, int length, ProcessRecord& record) override;
    void ListText(const ProcessRecord& record, char* text, size_t size) const override;
    void Show(const ProcessRecord& record) override;
    int FormatLine(const ProcessRecord& record, char* line, size_t size) const override;
    void OnAction(int buttonId) override;

private:
    void Terminate();
};
