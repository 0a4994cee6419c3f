#include "pages/page_url_prefix.h"

#include <string.h>

#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// FIELDS_START skips the two digits and the "=" that begin every line.
enum { LINE_SIZE = 1024, FIELDS_START = 3, LIST_ENTRY_FIELDS = 2 };

const PageLayout kUrlPrefixLayout = {IDD_PAGE_URLPREFIX, "ieurlprefix.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                     {{IDC_PREFIX_FIX, IDB_PAGE_FIX}, {0, 0}}};

const char kDefaultPrefixKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix";
const char kPrefixesKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes";
const char kStylesKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Styles";
const char kStyleSheetValue[] = "User Stylesheet";
const char kStandardDefaultPrefix[] = "http://";
const char kFixed[] = "Fix url prefix successfully";

struct StandardPrefix
{
    const char* name;
    const char* prefix;
};

const StandardPrefix kStandardPrefixes[] = {
    {"ftp", "ftp://"}, {"gopher", "gopher://"}, {"home", "http://"}, {"mosaic", "http://"}, {"www", "http://"},
};
}

BOOL ParseUrlPrefixLine(char* line, int length, UrlPrefixRecord* record)
{
    // Only the kind digit and the separator are checked; any first character other than '0' marks
    // the line abnormal.
    if (length < FIELDS_START || line[1] < '0' || line[1] > '3' || line[2] != '=')
        return FALSE;
    record->abnormal = line[0] != '0';
    record->kind = line[1] - '0';
    record->isPrefix = record->kind == URLPREFIX_DEFAULT || record->kind == URLPREFIX_LIST_ENTRY;
    if (record->kind == URLPREFIX_LIST_ENTRY)
    {
        // Kept whole before the split cuts it up.
        size_t listedLength = static_cast<size_t>(length - 1 - FIELDS_START);
        // The text must fit with its terminating zero into the 1024-byte listed field, or the line
        // is refused.
        if (line[length - 1] != '\r' || listedLength >= sizeof(record->listed))
            return FALSE;
        memcpy(record->listed, line + FIELDS_START, listedLength);
        record->listed[listedLength] = '\0';
        char* fields[LIST_ENTRY_FIELDS] = {NULL, NULL};
        if (!SplitResultLine(line, length, FIELDS_START, fields, LIST_ENTRY_FIELDS))
            return FALSE;
        CopyText(record->name, sizeof(record->name), fields[0]);
        CopyText(record->value, sizeof(record->value), fields[1]);
        return TRUE;
    }
    // The default prefix and the style sheets carry a single field, their value.
    char* value = NULL;
    if (!SplitResultLine(line, length, FIELDS_START, &value, 1))
        return FALSE;
    CopyText(record->value, sizeof(record->value), value);
    // For these kinds the name is made here, not read from the line.
    if (record->kind == URLPREFIX_DEFAULT)
        CopyText(record->name, sizeof(record->name), "Default Prefix");
    else
        FormatText(record->name, sizeof(record->name), record->kind == URLPREFIX_USER_STYLE ? "HKCU\\%s" : "HKLM\\%s",
                   kStyleSheetValue);
    return TRUE;
}

void UrlPrefixListText(const UrlPrefixRecord& record, char* text, size_t size)
{
    FormatText(text, size, "%15s : %s", record.isPrefix ? record.name : "User StyleSheet", record.value);
}

const char* UrlPrefixVerdictText(const UrlPrefixRecord& record)
{
    return record.abnormal ? "Yes, it will hijack your browser" : "No, it is normal";
}

const char* StandardPrefixOf(const char* valueName)
{
    for (const StandardPrefix& standard : kStandardPrefixes)
        if (lstrcmpiA(valueName, standard.name) == 0)
            return standard.prefix;
    return NULL;
}

CPageUrlPrefix::CPageUrlPrefix() : CRecordPage(kUrlPrefixLayout)
{
}

BOOL CPageUrlPrefix::Parse(char* line, int length, UrlPrefixRecord& record)
{
    return ParseUrlPrefixLine(line, length, &record);
}

void CPageUrlPrefix::ListText(const UrlPrefixRecord& record, char* text, size_t size) const
{
    UrlPrefixListText(record, text, size);
}

void CPageUrlPrefix::Show(const UrlPrefixRecord& record)
{
    ShowField(IDC_PREFIX_NAME, record.name);
    ShowField(IDC_PREFIX_URL, record.value);
    ShowField(IDC_PREFIX_MALICIOUS, UrlPrefixVerdictText(record));
}

// The item's kind decides, not its name: a prefix list entry may itself be named
// "Default Prefix". Whatever the verdict, the item gets its standard state back; the list shows
// the run's items until the next run. A key the user may not change (all prefixes and the
// machine's style sheet need administrator rights) or a refused change ends it without a word.
void CPageUrlPrefix::OnAction(int)
{
    const UrlPrefixRecord* record = Selected();
    if (!record)
        return;
    switch (record->kind)
    {
    case URLPREFIX_DEFAULT:
        FixDefaultPrefix();
        break;
    case URLPREFIX_LIST_ENTRY:
        FixListEntry(*record);
        break;
    default:
        RemoveStyleSheet(*record);
        break;
    }
}

void CPageUrlPrefix::FixDefaultPrefix()
{
    // A NULL value name writes the key's default value.
    RepairResult result = RepairSetRegValue(HKEY_LOCAL_MACHINE, kDefaultPrefixKey, NULL, REG_SZ,
                                            kStandardDefaultPrefix, sizeof(kStandardDefaultPrefix));
    if (result.Done())
        Message(kFixed, "Prompt");
    else
        ReportNotRecorded(result);
}

void CPageUrlPrefix::FixListEntry(const UrlPrefixRecord& record)
{
    char name[sizeof(record.name)];
    // The value is looked up through the run's whole "name=prefix" text. A FALSE ends the action
    // silently, and the name found in the key, not record.name, decides between restoring and
    // deleting.
    if (!FindListedValue(HKEY_LOCAL_MACHINE, kPrefixesKey, record.listed, LIST_ENTRY_FIELDS, TRUE, name, sizeof(name)))
        return;
    const char* standard = StandardPrefixOf(name);
    RepairResult result = standard ? RepairSetRegValue(HKEY_LOCAL_MACHINE, kPrefixesKey, name, REG_SZ, standard,
                                                       static_cast<DWORD>(strlen(standard) + 1))
                                   : RepairDeleteRegValue(HKEY_LOCAL_MACHINE, kPrefixesKey, name);
    if (result.Done())
        Message(kFixed, "Prompt");
    else
        ReportNotRecorded(result);
}

void CPageUrlPrefix::RemoveStyleSheet(const UrlPrefixRecord& record)
{
    // Parsing admits kinds 0 to 3 only, so this path sees kind 2 (HKCU) or kind 3 (HKLM).
    HKEY root = record.kind == URLPREFIX_USER_STYLE ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    RepairResult result = RepairDeleteRegValue(root, kStylesKey, kStyleSheetValue);
    if (result.Done())
        Message("Fix Successfully!", "Success");
    else
        ReportNotRecorded(result);
}
