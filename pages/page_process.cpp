/*
 * Reads "process.tmp" lines into ProcessRecord entries kept by CRecordPage, lists each by name and
 * shows the selected one's id, name and verdict. Terminate ends the selected process through
 * RepairEndProcess. Only on success does it drop the entry and rewrite the file, with
 * FormatProcessLine turning each remaining record back into a line that ParseProcessLine reads the
 * same way.
 */
#include "pages/page_process.h"

#include <stdlib.h>

#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
enum { LINE_SIZE = 512, VERDICT_TEXT_SIZE = 160 };

const PageLayout kProcessLayout = {IDD_PAGE_PROCESS, "process.tmp", IDC_PROCESS_LIST, LINE_SIZE,
                                   {{IDC_PROCESS_TERMINATE, IDB_PAGE_DELETE}, {0, 0}}};
}

// REPAIR_PROTECTED and REPAIR_NOT_OPENED get their own texts. An open that fails with
// ERROR_INVALID_HANDLE reads as a process no longer there, and every other outcome reads as a
// refused terminate.
const char* TerminateFailureText(const RepairResult& result, DWORD processId)
{
    switch (result.outcome)
    {
    case REPAIR_PROTECTED:
        return ProtectedProcessMessage(processId);
    case REPAIR_NOT_OPENED:
        return result.error == ERROR_INVALID_HANDLE ? "Can't find this process" : "Can't open this process";
    default:
        return "Can't terminate this process";
    }
}

BOOL ParseProcessLine(char* line, int length, ProcessRecord* record)
{
    // The flag is one character followed by "=", so the fields start at offset 2: "1=4=x" passes
    // this test and "10=4" fails it.
    if (length < 2 || line[1] != '=')
        return FALSE;
    record->flagged = line[0] != '0';
    char* fields[3] = {NULL, NULL, NULL};
    // A "1" line such as "1=1234=a.exe=text" asks for three fields, and a "0" line asks for only
    // the id and the name.
    int count = record->flagged ? 3 : 2;
    if (!SplitResultLine(line, length, 2, fields, count))
        return FALSE;
    // strtoul stops at the first non-digit, so an id field with no leading digits is kept as 0.
    record->processId = strtoul(fields[0], NULL, 10);
    CopyText(record->name, sizeof(record->name), fields[1]);
    if (record->flagged)
        CopyText(record->text, sizeof(record->text), fields[2]);
    return TRUE;
}

int FormatProcessLine(const ProcessRecord& record, char* line, size_t size)
{
    // The flag is written as "1" or "0" whatever nonzero value flagged holds, in the same field
    // order the parser expects.
    if (record.flagged)
        return FormatLine(line, size, "1=%d=%s=%s\r\n", static_cast<int>(record.processId), record.name, record.text);
    return FormatLine(line, size, "0=%d=%s\r\n", static_cast<int>(record.processId), record.name);
}

CPageProcess::CPageProcess() : CRecordPage(kProcessLayout)
{
}

BOOL CPageProcess::Parse(char* line, int length, ProcessRecord& record)
{
    return ParseProcessLine(line, length, &record);
}

void CPageProcess::ListText(const ProcessRecord& record, char* text, size_t size) const
{
    CopyText(text, size, record.name);
}

void CPageProcess::Show(const ProcessRecord& record)
{
    ShowNumberField(IDC_PROCESS_ID, static_cast<int>(record.processId));
    ShowField(IDC_PROCESS_NAME, record.name);
    // 160 characters hold "Yes -- " (7) plus the longest text the record keeps (99) and the
    // terminating zero.
    char verdict[VERDICT_TEXT_SIZE];
    if (record.flagged)
        FormatText(verdict, sizeof(verdict), "Yes -- %s", record.text);
    else
        CopyText(verdict, sizeof(verdict), "No");
    ShowField(IDC_PROCESS_MALICIOUS, verdict);
}

int CPageProcess::FormatLine(const ProcessRecord& record, char* line, size_t size) const
{
    return FormatProcessLine(record, line, size);
}

void CPageProcess::OnAction(int)
{
    Terminate();
}

// No question first: Terminate is the button's plain promise. What the system refuses is said.
void CPageProcess::Terminate()
{
    int index = SelectedIndex();
    ProcessRecord* record = At(index);
    if (!record)
        return;
    RepairResult result = RepairEndProcess(record->processId);
    // When ReportNotRecorded takes the result, the action ends there with no further message and
    // nothing removed.
    if (ReportNotRecorded(result))
        return;
    if (!result.Done())
    {
        Message(TerminateFailureText(result, record->processId), "Prompt");
        return;
    }
    Message("Process terminated", "Success");
    // The entry is removed before the rewrite, so the new "process.tmp" no longer lists the ended
    // process.
    RemoveEntry(index);
    RewriteResultFile();
}
