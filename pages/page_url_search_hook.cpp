#include "pages/page_url_search_hook.h"

#include <string.h>

#include "base/search_hook.h"
#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
enum { LINE_SIZE = 1024, FIELD_COUNT = 2 };

const PageLayout kSearchHookLayout = {IDD_PAGE_URLSEARCHHOOK, "ieurlsearchhook.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                      {{IDC_HOOK_FIX, IDB_PAGE_FIX}, {0, 0}}};

const char kSearchHooksKey[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
const char kMissing[] = "Missing";
const char kDefaultHookRefusal[] = "This is default Url Search Hook, Don't delete it";

// A line with just its layout's one "=" names its hook before that "=", with no need to read
// the key: the default hook is refused on the line's word, even when the key cannot be read.
BOOL ListsTheDefaultHook(const SearchHookRecord& record)
{
    return strchr(record.listed, '=') == strrchr(record.listed, '=') && IsDefaultSearchHook(record.classId);
}
}

BOOL ParseSearchHookLine(char* line, int length, SearchHookRecord* record)
{
    if (length < 3 || line[length - 1] != '\r')
        return FALSE;
    record->abnormal = line[0] != '0';
    if (line[1] == '1')
    {
        record->missing = 1;
        CopyText(record->classId, sizeof(record->classId), kMissing);
        CopyText(record->dllPath, sizeof(record->dllPath), kMissing);
        return TRUE;
    }
    size_t listedLength = static_cast<size_t>(length - 1 - 2);
    if (listedLength >= sizeof(record->listed))
        return FALSE;
    memcpy(record->listed, line + 2, listedLength);
    record->listed[listedLength] = '\0';
    char* fields[FIELD_COUNT] = {NULL, NULL};
    if (!SplitResultLine(line, length, 2, fields, FIELD_COUNT))
        return FALSE;
    CopyText(record->classId, sizeof(record->classId), fields[0]);
    CopyText(record->dllPath, sizeof(record->dllPath), fields[1]);
    return TRUE;
}

const char* SearchHookListText(const SearchHookRecord& record)
{
    return record.missing ? "Default Url Search Hook Missing" : record.classId;
}

const char* SearchHookVerdictText(const SearchHookRecord& record)
{
    if (!record.abnormal)
        return "No, it is normal.";
    return record.missing ? "Yes, recommend to fix it." : "Yes, it is a potential browser hijacker.";
}

CPageUrlSearchHook::CPageUrlSearchHook() : CRecordPage(kSearchHookLayout)
{
}

BOOL CPageUrlSearchHook::Parse(char* line, int length, SearchHookRecord& record)
{
    return ParseSearchHookLine(line, length, &record);
}

void CPageUrlSearchHook::ListText(const SearchHookRecord& record, char* text, size_t size) const
{
    CopyText(text, size, SearchHookListText(record));
}

void CPageUrlSearchHook::Show(const SearchHookRecord& record)
{
    ShowField(IDC_HOOK_CLSID, record.classId);
    ShowField(IDC_HOOK_DLL_PATH, record.dllPath);
    ShowField(IDC_HOOK_MALICIOUS, SearchHookVerdictText(record));
}

void CPageUrlSearchHook::OnAction(int)
{
    int index = SelectedIndex();
    const SearchHookRecord* record = At(index);
    if (!record)
        return;
    if (record->missing)
        RestoreDefaultHook();
    else
        DeleteHook(index, *record);
}

// The line stays: the list shows the run's findings, and the fix may be made again.
void CPageUrlSearchHook::RestoreDefaultHook()
{
    // Windows' own hook is listed by its name; its data is one blank, without a terminating zero.
    RepairResult result = RepairCreateRegValue(HKEY_CURRENT_USER, kSearchHooksKey, kDefaultSearchHook, REG_SZ, " ", 1);
    if (result.Done())
        Message("Fix Success", "Fix UrlSearchHook Missing");
    else
        ReportNotRecorded(result);
}

// The hook is taken by its whole name: a name holding "=" must not lead to deleting another
// hook, nor a foreign hook named like the default one and more pass for it. A hook the user
// may not change, or one already gone, leaves the line without a word; a delete whose undo
// record could not be written says so.
void CPageUrlSearchHook::DeleteHook(int index, const SearchHookRecord& record)
{
    if (ListsTheDefaultHook(record))
    {
        Message(kDefaultHookRefusal, "Prompt");
        return;
    }
    char name[sizeof(record.classId)];
    if (!FindListedValue(HKEY_CURRENT_USER, kSearchHooksKey, record.listed, FIELD_COUNT, FALSE, name, sizeof(name)))
        return;
    if (IsDefaultSearchHook(name))
    {
        Message(kDefaultHookRefusal, "Prompt");
        return;
    }
    RepairResult result = RepairDeleteRegValue(HKEY_CURRENT_USER, kSearchHooksKey, name);
    if (!result.Done())
    {
        ReportNotRecorded(result);
        return;
    }
    Message("Delete Success.", "Prompt");
    RemoveEntry(index);
}
