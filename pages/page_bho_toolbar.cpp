/*
 * Reads "iebhotoolbar.tmp" lines into BhoRecord values and writes them back in the same form
 * through FormatBhoLine. Delete first looks up the stored name of the registration from the class
 * id, then deletes the key or value. Only after a completed delete does it drop the entry and
 * rewrite the result file. The entry is removed before RewriteResultFile is called, so the
 * rewritten file lacks it.
 */
#include "pages/page_bho_toolbar.h"

#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// FIELD_START skips the two flag characters and the "=" after them. REWRITE_LINE_SIZE caps each
// rewritten line at 512 bytes.
enum { LINE_SIZE = 1024, REWRITE_LINE_SIZE = 512, FIELD_START = 3 };

const PageLayout kBhoLayout = {IDD_PAGE_BHOTOOLBAR, "iebhotoolbar.tmp", IDC_PAGE_LIST, LINE_SIZE,
                               {{IDC_BHO_DELETE, IDB_PAGE_DELETE}, {0, 0}}};

const char kHelperObjectsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const char kToolbarKey[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";
}

BOOL ParseBhoLine(char* line, int length, BhoRecord* record)
{
    // Both flag characters must be present before they are read.
    if (length < 2)
        return FALSE;
    record->malicious = line[0] != '0';
    record->helperObject = line[1] == '0';
    char* fields[2] = {NULL, NULL};
    if (!SplitResultLine(line, length, FIELD_START, fields, 2))
        return FALSE;
    CopyText(record->classId, sizeof(record->classId), fields[0]);
    CopyText(record->dllPath, sizeof(record->dllPath), fields[1]);
    return TRUE;
}

void BhoListText(const BhoRecord& record, char* text, size_t size)
{
    // A 38-character braced class id fills the width exactly, and shorter ids are padded on the
    // left.
    FormatText(text, size, "%38s -- %s", record.classId, record.dllPath);
}

int FormatBhoLine(const BhoRecord& record, char* line, size_t size)
{
    // The smaller of the caller's buffer and 512 bytes, for example 512 for a 1024-byte buffer.
    size_t lineSize = size < static_cast<size_t>(REWRITE_LINE_SIZE) ? size : static_cast<size_t>(REWRITE_LINE_SIZE);
    // The kind is written inverted (helper object "0", toolbar "1"), matching ParseBhoLine, so a
    // rewritten line reads back as the same record.
    return FormatLine(line, lineSize, "%d%d=%s=%s\r\n", record.malicious ? 1 : 0, record.helperObject ? 0 : 1,
                      record.classId, record.dllPath);
}

CPageBHOToolbar::CPageBHOToolbar() : CRecordPage(kBhoLayout)
{
}

BOOL CPageBHOToolbar::Parse(char* line, int length, BhoRecord& record)
{
    return ParseBhoLine(line, length, &record);
}

void CPageBHOToolbar::ListText(const BhoRecord& record, char* text, size_t size) const
{
    BhoListText(record, text, size);
}

void CPageBHOToolbar::Show(const BhoRecord& record)
{
    ShowField(IDC_BHO_TYPE, record.helperObject ? "BHO" : "Toolbar");
    ShowField(IDC_BHO_CLSID, record.classId);
    ShowField(IDC_BHO_DLL_PATH, record.dllPath);
    ShowField(IDC_BHO_MALICIOUS, record.malicious ? "Yes" : "No");
}

int CPageBHOToolbar::FormatLine(const BhoRecord& record, char* line, size_t size) const
{
    return FormatBhoLine(record, line, size);
}

void CPageBHOToolbar::OnAction(int)
{
    Delete();
}

// A registration that cannot be removed (already gone, a helper object key with subkeys, no
// rights) leaves everything as it was, without a word; one whose undo record could not be
// written says so.
void CPageBHOToolbar::Delete()
{
    int index = SelectedIndex();
    const BhoRecord* record = At(index);
    if (!record)
        return;
    char name[256];
    // Helper objects are subkeys and toolbars are values, both under HKEY_LOCAL_MACHINE. A class
    // id that cannot be found ends the delete without a message.
    BOOL found = record->helperObject
                     ? FindListedSubkey(HKEY_LOCAL_MACHINE, kHelperObjectsKey, record->classId, name, sizeof(name))
                     : FindListedValueName(HKEY_LOCAL_MACHINE, kToolbarKey, record->classId, name, sizeof(name));
    if (!found)
        return;
    RepairResult result = record->helperObject ? RepairDeleteRegKey(HKEY_LOCAL_MACHINE, kHelperObjectsKey, name)
                                               : RepairDeleteRegValue(HKEY_LOCAL_MACHINE, kToolbarKey, name);
    if (!result.Done())
    {
        ReportNotRecorded(result);
        return;
    }
    RemoveEntry(index);
    Message("Delete Successfully!", "Success");
    RewriteResultFile();
}
