/*
 * Reads the lines of "iepage.tmp" into IEPageRecord entries, each naming one browser address
 * setting by its key path and value name, and lists each entry as its root word and value name.
 * Parse keeps a line only when it splits into fields, its root word is HKCU or HKLM, and
 * IsScannedIEPageValue accepts the key and value. OnInitDialog limits the URL edit box to the size
 * of the record's address. OnAction then writes the typed text as REG_SZ into the setting through
 * SplitIEPageKey and RepairSetRegValue, but only when the text differs from the recorded address.
 */
#include "pages/page_ie_page.h"

#include <string.h>

#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"
#include "scan/iepage_scanner.h"

namespace
{
// ROOT_WORD_SIZE limits the root word both when a line is parsed and when a list line is built.
enum { LINE_SIZE = 1024, ROOT_WORD_SIZE = 20, FIELD_COUNT = 4 };

const PageLayout kIEPageLayout = {IDD_PAGE_IEPAGE, "iepage.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                  {{IDC_IEPAGE_FIX, IDB_PAGE_FIX}, {0, 0}}};

// TRUE when text and its terminating zero fit in size bytes.
BOOL Fits(const char* text, size_t size)
{
    return strlen(text) < size;
}
}

BOOL ParseIEPageLine(char* line, int length, IEPageRecord* record)
{
    // The verdict character and one more must be present before the line is split.
    if (length < 2)
        return FALSE;
    // Any verdict other than '0' flags the entry.
    record->flagged = line[0] != '0';
    char* fields[FIELD_COUNT] = {NULL, NULL, NULL, NULL};
    if (!SplitResultLine(line, length, 2, fields, FIELD_COUNT))
        return FALSE;
    // Lines that would not fit are refused, not cut. For example, root "HKCU" (4 characters), plus
    // "\", plus the key must stay under 262 bytes, so the key may run to 256 characters.
    if (!Fits(fields[0], ROOT_WORD_SIZE) || strlen(fields[0]) + 1 + strlen(fields[1]) >= sizeof(record->keyPath) ||
        !Fits(fields[2], sizeof(record->name)))
        return FALSE;
    FormatText(record->keyPath, sizeof(record->keyPath), "%s\\%s", fields[0], fields[1]);
    CopyText(record->name, sizeof(record->name), fields[2]);
    CopyText(record->address, sizeof(record->address), fields[3]);
    return TRUE;
}

void IEPageListText(const IEPageRecord& record, char* text, size_t size)
{
    char rootWord[ROOT_WORD_SIZE];
    // The root word is everything before the first "\": key path "HKCU\Software\..." with name
    // "Start Page" lists as "HKCU -- Start Page".
    CopyText(rootWord, sizeof(rootWord), record.keyPath);
    char* separator = strchr(rootWord, '\\');
    if (separator)
        *separator = '\0';
    FormatText(text, size, "%s -- %s", rootWord, record.name);
}

const char* IEPageVerdictText(const IEPageRecord& record)
{
    return record.flagged ? "Yes, This will hijack your browser" : "Basically it is normal, you can change it here";
}

BOOL SplitIEPageKey(const char* keyPath, HKEY* root, const char** path)
{
    const char* separator = strchr(keyPath, '\\');
    if (!separator)
        return FALSE;
    // The root word must be exactly 4 characters long, so "HKCUX\..." is refused even though it
    // starts with "HKCU".
    size_t wordLength = static_cast<size_t>(separator - keyPath);
    if (wordLength == 4 && _strnicmp(keyPath, "HKCU", 4) == 0)
        *root = HKEY_CURRENT_USER;
    else if (wordLength == 4 && _strnicmp(keyPath, "HKLM", 4) == 0)
        *root = HKEY_LOCAL_MACHINE;
    else
        return FALSE;
    *path = separator + 1;
    return TRUE;
}

CPageIEPage::CPageIEPage() : CRecordPage(kIEPageLayout)
{
}

BOOL CPageIEPage::OnInitDialog()
{
    // The base result is returned unchanged after the edit limit is set.
    BOOL result = CRecordPage::OnInitDialog();
    // What the user types is written as typed: no more than the page keeps of an address.
    ::SendDlgItemMessageA(m_hWnd, IDC_IEPAGE_URL, EM_LIMITTEXT, sizeof(IEPageRecord().address) - 1, 0);
    return result;
}

// A line naming a key or value the scanner does not read is not listed: "Fix it" would write
// whatever the result file names.
BOOL CPageIEPage::Parse(char* line, int length, IEPageRecord& record)
{
    HKEY root = NULL;
    const char* path = NULL;
    // The checks run in order and stop at the first failure, so the key is split only for a line
    // that parsed.
    return ParseIEPageLine(line, length, &record) && SplitIEPageKey(record.keyPath, &root, &path) &&
           IsScannedIEPageValue(root, path, record.name);
}

void CPageIEPage::ListText(const IEPageRecord& record, char* text, size_t size) const
{
    IEPageListText(record, text, size);
}

void CPageIEPage::Show(const IEPageRecord& record)
{
    ShowField(IDC_IEPAGE_NAME, record.name);
    ShowField(IDC_IEPAGE_PATH, record.keyPath);
    ShowField(IDC_IEPAGE_URL, record.address);
    ShowField(IDC_IEPAGE_MALICIOUS, IEPageVerdictText(record));
}

// The record keeps the address of the run: the same new address can be written again.
void CPageIEPage::OnAction(int)
{
    // With no selection, the action does nothing.
    const IEPageRecord* record = Selected();
    if (!record)
        return;
    char typed[sizeof(record->address)];
    // The buffer is as large as the record's address, which matches the edit box limit.
    FieldText(IDC_IEPAGE_URL, typed, sizeof(typed));
    // The comparison ignores letter case, so changing only the case of the address counts as no
    // change.
    if (lstrcmpiA(typed, record->address) == 0)
    {
        Message("You didn't change the page URL", "Prompt");
        return;
    }
    HKEY root = NULL;
    const char* path = NULL;
    // Parse already required this split to succeed for every listed record.
    if (!SplitIEPageKey(record->keyPath, &root, &path))
        return;
    // The size counts the terminating zero, as REG_SZ data needs: "abc" is written as 4 bytes.
    DWORD size = static_cast<DWORD>(strlen(typed) + 1);
    RepairResult result = RepairSetRegValue(root, path, record->name, REG_SZ, typed, size);
    if (result.Done())
        Message("Fix Successfully!", "Success");
    else
        ReportNotRecorded(result);
}
