/*
 * Reads the lines of "keylogger.tmp" into KeyLoggerRecord entries, lists each by its DLL path, and
 * shows the selected DLL's size, version and verdict. The single button goes through OnAction to
 * AddToNormalList, which asks RepairAddNormalModule to accept the selected DLL. The entry leaves
 * the list only when that call succeeds.
 */
#include "pages/page_keylogger.h"

#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// FIELD_START is 2, which skips the verdict character and its "=".
enum { LINE_SIZE = 1024, FIELD_START = 2, MESSAGE_SIZE = 1024, REASON_SIZE = 512 };

// The hidden Delete button (IDC_KEYLOGGER_DELETE) is left out: a press could not reach the page.
const PageLayout kKeyLoggerLayout = {IDD_PAGE_KEYLOGGER, "keylogger.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                     {{IDC_KEYLOGGER_ADD_NORMAL, IDB_PAGE_CHANGE}, {0, 0}}};
}

BOOL ParseKeyLoggerLine(char* line, int length, KeyLoggerRecord* record)
{
    // The verdict character is read before the line is split, so at least one character is needed.
    if (length < 1)
        return FALSE;
    record->flagged = line[0] != '0';
    // A verdict of '3', for example, flags the entry, but its text reads "Not sure" because only
    // '1' and '2' mark a keyboard logger.
    record->keyLogger = line[0] == '1' || line[0] == '2';
    char* fields[3] = {NULL, NULL, NULL};
    if (!SplitResultLine(line, length, FIELD_START, fields, 3))
        return FALSE;
    CopyText(record->dllPath, sizeof(record->dllPath), fields[0]);
    CopyText(record->version, sizeof(record->version), fields[1]);
    CopyText(record->size, sizeof(record->size), fields[2]);
    return TRUE;
}

CPageKeyLogger::CPageKeyLogger() : CRecordPage(kKeyLoggerLayout)
{
}

BOOL CPageKeyLogger::Parse(char* line, int length, KeyLoggerRecord& record)
{
    return ParseKeyLoggerLine(line, length, &record);
}

void CPageKeyLogger::ListText(const KeyLoggerRecord& record, char* text, size_t size) const
{
    CopyText(text, size, record.dllPath);
}

void CPageKeyLogger::Show(const KeyLoggerRecord& record)
{
    ShowField(IDC_KEYLOGGER_PATH, record.dllPath);
    ShowField(IDC_KEYLOGGER_SIZE, record.size);
    ShowField(IDC_KEYLOGGER_VERSION, record.version);
    ShowField(IDC_KEYLOGGER_MALICIOUS,
              record.keyLogger ? "This dll contains a keyborad logger" : "Not sure, this dll is from other programs");
}

void CPageKeyLogger::OnAction(int)
{
    AddToNormalList();
}

// The DLL leaves the list only when the component has taken it: otherwise the next run would
// report it again although the user was shown it as done.
void CPageKeyLogger::AddToNormalList()
{
    int index = SelectedIndex();
    const KeyLoggerRecord* record = At(index);
    if (!record)
        return;
    RepairResult result = RepairAddNormalModule(record->dllPath);
    // When ReportNotRecorded has reported the result, nothing more is shown and the entry stays.
    if (ReportNotRecorded(result))
        return;
    if (!result.Done())
    {
        char reason[REASON_SIZE];
        RepairErrorText(result.error, reason, sizeof(reason));
        char message[MESSAGE_SIZE];
        FormatText(message, sizeof(message), "Can't add this dll to the normal list\r\n\r\n%s", reason);
        Message(message, "Prompt");
        return;
    }
    // Only the displayed list changes.
    RemoveEntry(index);
}
