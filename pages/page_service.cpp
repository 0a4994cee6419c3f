/*
 * Reads "service.tmp" lines into ServiceRecord entries, lists them by name and shows the selected
 * one's names, binary, start type and verdict. Stop can set the service to start on demand, then
 * asks for the stop. It removes the entry only when the stop succeeded. Every outcome except a
 * missing manager, an unopened service or an unrecorded change rewrites the file through
 * FormatServiceLine.
 */
#include "pages/page_service.h"

#include <stdlib.h>

#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// DEMAND_START is 3, the index of "Demand Start" in kStartTypeNames; FIELD_COUNT counts the fields
// after the "flag=" prefix.
enum { LINE_SIZE = 1024, FIELD_COUNT = 5, DEMAND_START = 3 };

const PageLayout kServiceLayout = {IDD_PAGE_SERVICE, "service.tmp", IDC_SERVICE_LIST, LINE_SIZE,
                                   {{IDC_SERVICE_STOP, IDB_PAGE_CHANGE}, {0, 0}}};

const char* const kStartTypeNames[] = {"Boot Start", "System Start", "Auto Start", "Demand Start", "Disabled"};
}

const char* StartTypeName(int startType)
{
    // Only 0 to 4 index the table, so 5 or -1 gives "Unknown".
    if (startType < 0 || startType >= static_cast<int>(sizeof(kStartTypeNames) / sizeof(kStartTypeNames[0])))
        return "Unknown";
    return kStartTypeNames[startType];
}

BOOL ParseServiceLine(char* line, int length, ServiceRecord* record)
{
    if (length < 2 || line[1] != '=')
        return FALSE;
    char flag = line[0];
    char* fields[FIELD_COUNT] = {NULL, NULL, NULL, NULL, NULL};
    if (!SplitResultLine(line, length, 2, fields, FIELD_COUNT, LAST_FIELD_AFTER_LAST_SEPARATOR))
        return FALSE;
    record->flagged = flag != '0';
    CopyText(record->name, sizeof(record->name), fields[0]);
    CopyText(record->displayName, sizeof(record->displayName), fields[1]);
    CopyText(record->binaryPath, sizeof(record->binaryPath), fields[2]);
    record->startType = atoi(fields[3]);
    // Only flags "1" and "2" carry a verdict text. A line flagged "3" is still marked flagged, but
    // its verdict shows "No".
    CopyText(record->verdict, sizeof(record->verdict), flag == '1' || flag == '2' ? fields[4] : "No");
    return TRUE;
}

int FormatServiceLine(const ServiceRecord& record, char* line, size_t size)
{
    // A line read with flag "2" is written back as "1" with its verdict text kept. A "0" line gets
    // "No" as its sixth field, which a reread ignores because the flag is "0".
    return FormatLine(line, size, "%d=%s=%s=%s=%d=%s\r\n", record.flagged ? 1 : 0, record.name, record.displayName,
                      record.binaryPath, record.startType, record.verdict);
}

CPageService::CPageService() : CRecordPage(kServiceLayout)
{
}

BOOL CPageService::Parse(char* line, int length, ServiceRecord& record)
{
    return ParseServiceLine(line, length, &record);
}

void CPageService::ListText(const ServiceRecord& record, char* text, size_t size) const
{
    CopyText(text, size, record.name);
}

void CPageService::Show(const ServiceRecord& record)
{
    ShowField(IDC_SERVICE_NAME, record.name);
    ShowField(IDC_SERVICE_DISPLAY, record.displayName);
    ShowField(IDC_SERVICE_PATH, record.binaryPath);
    ShowField(IDC_SERVICE_START_TYPE, StartTypeName(record.startType));
    ShowField(IDC_SERVICE_MALICIOUS, record.verdict);
}

int CPageService::FormatLine(const ServiceRecord& record, char* line, size_t size) const
{
    return FormatServiceLine(record, line, size);
}

void CPageService::OnAction(int)
{
    Stop();
}

void CPageService::Stop()
{
    // The checkbox is read once, before the selection is looked up, and it decides whether the
    // start type changes at all.
    BOOL demandStart = IsDlgButtonChecked(m_hWnd, IDC_SERVICE_DEMAND) == BST_CHECKED;
    int index = SelectedIndex();
    ServiceRecord* record = At(index);
    if (!record)
        return;
    // The result starts as REPAIR_DONE, so without demand start the stop is always tried.
    RepairResult result = {REPAIR_DONE, 0};
    // Demand start is set before the stop is asked for, and kept whatever the stop does.
    if (demandStart)
        result = RepairSetServiceStartType(record->name, DEMAND_START);
    // When the manager or the service could not be opened while the start type was set, the stop
    // is skipped. Any other outcome of that change still lets the stop run, and the stop's result
    // replaces it.
    if (result.outcome != REPAIR_NO_MANAGER && result.outcome != REPAIR_NOT_OPENED)
        result = RepairStopService(record->name);

    if (ReportNotRecorded(result))
        return;
    switch (result.outcome)
    {
    case REPAIR_NO_MANAGER:
        Message("Can't open service manager", NULL);
        return;
    case REPAIR_NOT_OPENED:
        return;   // a service that is gone or closed to us: nothing to say, nothing rewritten
    case REPAIR_DONE:
        Message("Service has been stopped successfully", "Prompt");
        // Only a stopped service leaves the list; refused and other outcomes keep the entry but
        // still rewrite the file below.
        RemoveEntry(index);
        break;
    case REPAIR_REFUSED:
        Message("Can't stop this service1", "Prompt");
        break;
    default:
        Message("Can't stop this service2", "Prompt");
        break;
    }
    RewriteResultFile();
}
