/*
 * Turns each "autorun.tmp" line into an AutoRunRecord and acts on it by kind. ParseAutoRunLine
 * maps the tag to a kind through kPlaces, keeps the rest of the line in `listed`, and splits it
 * into as many fields as FieldCount gives for that kind and verdict. Show takes its texts from
 * AutoRunFieldTexts and AutoRunVerdictText. OnAction deletes a registry value, found again from
 * `listed` in the kPlaces row of its kind, or a start-up file, found by FindStartupFile; only a
 * completed delete takes the entry out of the list.
 */
#include "pages/page_autorun.h"

#include <string.h>

#include "base/regutil.h"
#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// VERDICT_SIZE fits "Yes - " (6) plus a description of up to 99 characters and its terminator (107
// bytes). FOLDER_SIZE fits a MAX_PATH folder path and its terminator.
enum { LINE_SIZE = 1024, VERDICT_SIZE = 112, MESSAGE_SIZE = 320, FOLDER_SIZE = MAX_PATH + 1 };

const PageLayout kAutoRunLayout = {IDD_PAGE_AUTORUN, "autorun.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                   {{IDC_AUTORUN_DELETE, IDB_PAGE_DELETE}, {0, 0}}};

// One row per kind, in the order of AutoRunKind; the last three have no key.
struct AutoRunPlace
{
    // Compared without regard to case against the text between the line's verdict and its second
    // "=".
    const char* tag;
    HKEY root;
    const char* path;
    // What the page shows as the key; the long policy and shell paths are shortened with "...".
    const char* displayKey;
};

// Indexed directly by kind, so the rows must stay in AutoRunKind order. IsRegistryKind also relies
// on every row with a key coming before "STARTUP".
const AutoRunPlace kPlaces[] = {
    {"CUR", HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {"CURO", HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
     "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {"CURS", HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
     "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices"},
    {"LMR", HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {"LMRO", HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
     "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {"LMRS", HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
     "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices"},
    {"LMPER", HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
     "HKLM\\Software\\Microsoft\\...\\Run"},
    {"CUPER", HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
     "HKCU\\Software\\Microsoft\\...\\Run"},
    {"LMSSOD", HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad",
     "HKLM\\Software\\Microsoft\\...\\ShellServiceObjectDelayLoad"},
    {"LMSTS", HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler",
     "HKLM\\Software\\Microsoft\\...\\SharedTaskSchedule"},
    {"STARTUP", NULL, NULL, NULL},
    {"WIN.INI", NULL, NULL, NULL},
    {"SYSTEM.INI", NULL, NULL, NULL},
};

// Where the scanner found the start-up folders.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
struct StartupFolderValue
{
    HKEY root;
    const char* name;
};
// The current user's "startup" value and the machine's "Common Startup" value below kShellFolders.
const StartupFolderValue kStartupFolders[] = {{HKEY_CURRENT_USER, "startup"}, {HKEY_LOCAL_MACHINE, "Common Startup"}};

// The row's index is the kind, for example "lmro" gives 4, AUTORUN_LMRO. An unknown tag gives 0,
// so its line is parsed and deleted as an HKCU Run value.
int KindOfTag(const char* tag)
{
    for (size_t i = 0; i < ARRAYSIZE(kPlaces); ++i)
        if (lstrcmpiA(tag, kPlaces[i].tag) == 0)
            return static_cast<int>(i);
    return AUTORUN_CUR;
}

BOOL IsRegistryKind(int kind)
{
    // Kinds 0 to 9, the rows of kPlaces that have a root and a path.
    return kind >= AUTORUN_CUR && kind <= AUTORUN_LMSTS;
}

BOOL IsClassKind(int kind)
{
    // These two kinds list a DLL path after the value data, one field more than the Run kinds.
    return kind == AUTORUN_LMSSOD || kind == AUTORUN_LMSTS;
}

// The fields of the line after its tag.
int FieldCount(int kind, int flagged)
{
    if (kind == AUTORUN_STARTUP)
        return 2;
    if (kind == AUTORUN_WIN_INI || kind == AUTORUN_SYSTEM_INI)
        return 1;
    // For example, a flagged LMSSOD line has 3 + 1 = 4 fields (name, data, DLL, description) and
    // an unflagged CUR line has 2.
    int count = IsClassKind(kind) ? 3 : 2;
    return flagged ? count + 1 : count;
}

BOOL IsStartupFolder(const char* folder)
{
    // A value that ReadRegText cannot read is skipped, not treated as a match.
    for (const StartupFolderValue& value : kStartupFolders)
    {
        char startup[FOLDER_SIZE];
        if (ReadRegText(value.root, kShellFolders, value.name, startup, sizeof(startup)) &&
            lstrcmpiA(startup, folder) == 0)
            return TRUE;
    }
    return FALSE;
}

BOOL IsFile(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The start-up file a line lists as "folder=file". Folder paths and file names may hold "="
// themselves: with more than one, the split is the one whose folder is a start-up folder and
// whose file is there, if exactly one is.
BOOL FindStartupFile(const char* listed, char* path, size_t pathSize, char* fileName, size_t nameSize)
{
    // With only one "=" the split is certain and no registry or disk check is made.
    int separators = 0;
    for (const char* p = listed; *p; ++p)
        separators += *p == '=';
    int matches = 0;
    // Each "=" is tried as the split point. For "C:\S=a=b.lnk" the tries are folder "C:\S" with
    // file "a=b.lnk", then folder "C:\S=a" with file "b.lnk".
    for (const char* p = strchr(listed, '='); p; p = strchr(p + 1, '='))
    {
        char folder[LINE_SIZE];
        size_t folderLength = static_cast<size_t>(p - listed);
        // Every later split has a longer folder, so none of them can fit either.
        if (folderLength >= sizeof(folder))
            return FALSE;
        memcpy(folder, listed, folderLength);
        folder[folderLength] = '\0';
        char candidate[LINE_SIZE];
        int length = FormatText(candidate, sizeof(candidate), "%s\\%s", folder, p + 1);
        // A split too long for the caller's path or name buffer is passed over, not truncated.
        if (static_cast<size_t>(length) >= pathSize || strlen(p + 1) >= nameSize)
            continue;
        if (separators > 1 && !(IsStartupFolder(folder) && IsFile(candidate)))
            continue;
        // Only the first match is copied. A second match makes the result FALSE, so an ambiguous
        // line deletes nothing.
        if (++matches == 1)
        {
            CopyText(path, pathSize, candidate);
            CopyText(fileName, nameSize, p + 1);
        }
    }
    return matches == 1;
}
}

BOOL ParseAutoRunLine(char* line, int length, AutoRunRecord* record)
{
    // The counted length must end on the '\r' of the line end. Three characters are the fewest
    // that leave room for a tag search from index 2.
    if (length < 3 || line[length - 1] != '\r')
        return FALSE;
    record->flagged = line[0] != '0';
    char* end = line + length - 1;
    char* tagEnd = static_cast<char*>(memchr(line + 2, '=', static_cast<size_t>(end - (line + 2))));
    if (!tagEnd)
        return FALSE;
    *tagEnd = '\0';
    record->kind = KindOfTag(line + 2);
    size_t listedLength = static_cast<size_t>(end - (tagEnd + 1));
    // A remainder too long for `listed` rejects the whole line rather than keeping a cut-off copy
    // that the repair could not match.
    if (listedLength >= sizeof(record->listed))
        return FALSE;
    memcpy(record->listed, tagEnd + 1, listedLength);
    record->listed[listedLength] = '\0';

    // Four slots cover the longest case, a flagged class kind.
    char* fields[4] = {NULL, NULL, NULL, NULL};
    int count = FieldCount(record->kind, record->flagged);
    if (!SplitResultLine(line, length, static_cast<int>(tagEnd + 1 - line), fields, count))
        return FALSE;
    switch (record->kind)
    {
    case AUTORUN_STARTUP:
        CopyText(record->mainText, sizeof(record->mainText), fields[0]);
        CopyText(record->extraText, sizeof(record->extraText), fields[1]);
        break;
    case AUTORUN_WIN_INI:
    case AUTORUN_SYSTEM_INI:
        CopyText(record->mainText, sizeof(record->mainText), fields[0]);
        break;
    default:
        CopyText(record->name, sizeof(record->name), fields[0]);
        CopyText(record->mainText, sizeof(record->mainText), fields[1]);
        if (IsClassKind(record->kind))
            CopyText(record->extraText, sizeof(record->extraText), fields[2]);
        if (record->flagged)
            CopyText(record->description, sizeof(record->description), fields[count - 1]);
        break;
    }
    return TRUE;
}

const char* AutoRunListText(const AutoRunRecord& record)
{
    return record.kind == AUTORUN_STARTUP ? record.extraText : record.mainText;
}

// The initializers follow AutoRunFields' order: key label, type, key, name, value, link file.
AutoRunFields AutoRunFieldTexts(const AutoRunRecord& record)
{
    if (record.kind == AUTORUN_STARTUP)
        return {"StartFolder Path:", "Start Folder", record.mainText, "", "", record.extraText};
    if (record.kind == AUTORUN_WIN_INI || record.kind == AUTORUN_SYSTEM_INI)
        return {"Line Content :", "INI File", record.mainText, "", "",
                record.kind == AUTORUN_WIN_INI ? "Win.ini" : "System.ini"};
    // Only reached for kinds below AUTORUN_STARTUP, whose kPlaces rows have a display key.
    return {"Registry Key :", "Registry Value", kPlaces[record.kind].displayKey, record.name, record.mainText,
            IsClassKind(record.kind) ? record.extraText : ""};
}

void AutoRunVerdictText(const AutoRunRecord& record, char* text, size_t size)
{
    if (record.flagged)
        FormatText(text, size, "Yes - %s", record.description);
    else
        CopyText(text, size, "Not sure");
}

CPageAutoRun::CPageAutoRun() : CRecordPage(kAutoRunLayout)
{
}

BOOL CPageAutoRun::Parse(char* line, int length, AutoRunRecord& record)
{
    return ParseAutoRunLine(line, length, &record);
}

void CPageAutoRun::ListText(const AutoRunRecord& record, char* text, size_t size) const
{
    CopyText(text, size, AutoRunListText(record));
}

void CPageAutoRun::Show(const AutoRunRecord& record)
{
    AutoRunFields fields = AutoRunFieldTexts(record);
    ShowField(IDC_AUTORUN_KEY_LABEL, fields.keyLabel);
    ShowField(IDC_AUTORUN_TYPE, fields.type);
    ShowField(IDC_AUTORUN_KEY, fields.key);
    ShowField(IDC_AUTORUN_NAME, fields.name);
    ShowField(IDC_AUTORUN_VALUE, fields.value);
    ShowField(IDC_AUTORUN_LINK_FILE, fields.linkFile);
    char verdict[VERDICT_SIZE];
    AutoRunVerdictText(record, verdict, sizeof(verdict));
    ShowField(IDC_AUTORUN_MALICIOUS, verdict);
}

void CPageAutoRun::OnAction(int)
{
    // The button id is ignored because the page has only the delete button. Without a record
    // nothing happens.
    int index = SelectedIndex();
    const AutoRunRecord* record = At(index);
    if (!record)
        return;
    if (IsRegistryKind(record->kind))
        DeleteValue(index, *record);
    else if (record->kind == AUTORUN_STARTUP)
        DeleteStartupFile(index, *record);
    else
        Message("Please use 'sysedit.exe' to delete it", "Prompt");
}

// A key the user may not change (a machine key without administrator rights) or a value that
// will not go leaves the line as it is, without a word; a delete whose undo record could not be
// written says so.
void CPageAutoRun::DeleteValue(int index, const AutoRunRecord& record)
{
    const AutoRunPlace& place = kPlaces[record.kind];
    char name[sizeof(record.name)];
    // Finds the real value name from the listed text, with the same field count the parser used,
    // because names and data may hold "=". A value that is not found leaves the entry silently.
    if (!FindListedValue(place.root, place.path, record.listed, FieldCount(record.kind, record.flagged), TRUE, name,
                         sizeof(name)))
        return;
    RepairResult result = RepairDeleteRegValue(place.root, place.path, name);
    if (!result.Done())
    {
        ReportNotRecorded(result);
        return;
    }
    Message("Delete Successfully!", "Success");
    RemoveEntry(index);
}

void CPageAutoRun::DeleteStartupFile(int index, const AutoRunRecord& record)
{
    // Room for a MAX_PATH folder, the backslash, a MAX_PATH file name and the terminator.
    char path[2 * MAX_PATH + 2];
    char fileName[MAX_PATH + 1];
    if (!FindStartupFile(record.listed, path, sizeof(path), fileName, sizeof(fileName)))
        return;
    RepairResult result = RepairDeleteFile(path);
    if (!result.Done())
    {
        ReportNotRecorded(result);
        return;
    }
    char message[MESSAGE_SIZE];
    FormatText(message, sizeof(message), "Delete %s from start group successfully.", fileName);
    Message(message, "Success");
    RemoveEntry(index);
}
