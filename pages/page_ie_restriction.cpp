#include "pages/page_ie_restriction.h"

#include "base/textout.h"
#include "res/resource.h"

namespace
{
enum { LINE_SIZE = 1024, DESCRIPTION_SIZE = 160 };

const PageLayout kRestrictionLayout = {IDD_PAGE_IERESTRICTION, "ierestriction.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                       {{IDC_RESTRICTION_FIX, IDB_PAGE_FIX}, {0, 0}}};

const char kControlPanelPolicy[] = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
}

BOOL ParseRestrictionLine(char* line, int length, RestrictionRecord* record)
{
    char* fields[1] = {NULL};
    if (!SplitResultLine(line, length, 2, fields, 1))
        return FALSE;
    record->flagged = 0;
    CopyText(record->valueName, sizeof(record->valueName), fields[0]);
    return TRUE;
}

BOOL IsRestrictionLifted(const RepairResult& result)
{
    return result.Done() || (result.outcome == REPAIR_REFUSED && result.error == ERROR_FILE_NOT_FOUND);
}

CPageIERestriction::CPageIERestriction() : CRecordPage(kRestrictionLayout)
{
}

BOOL CPageIERestriction::Parse(char* line, int length, RestrictionRecord& record)
{
    return ParseRestrictionLine(line, length, &record);
}

void CPageIERestriction::ListText(const RestrictionRecord& record, char* text, size_t size) const
{
    FormatText(text, size, "%20s - Disabled", record.valueName);
}

void CPageIERestriction::Show(const RestrictionRecord& record)
{
    ShowField(IDC_RESTRICTION_NAME, record.valueName);
    ShowField(IDC_RESTRICTION_STATUS, "Disabled");
    char description[DESCRIPTION_SIZE];
    FormatText(description, sizeof(description), "You can access %s in IE options", record.valueName);
    ShowField(IDC_RESTRICTION_TEXT, description);
}

// Silent either way. A policy key the user may not change leaves the line; so does a value the
// system refuses to delete, which is still in force. Only a delete whose undo record could not be
// written is reported.
void CPageIERestriction::OnAction(int)
{
    int index = SelectedIndex();
    const RestrictionRecord* record = At(index);
    if (!record)
        return;
    RepairResult result = RepairDeleteRegValue(HKEY_CURRENT_USER, kControlPanelPolicy, record->valueName);
    if (IsRestrictionLifted(result))
        RemoveEntry(index);
    else
        ReportNotRecorded(result);
}
