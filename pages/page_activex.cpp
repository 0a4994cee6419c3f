/*
 * Reads the ActiveX result lines into records, lists and shows them, and deletes the selected
 * control in two steps. The first step deletes the control's file from the download folder named
 * by the ActiveXCache value. The second deletes the control's key tree under
 * HKEY_CLASSES_ROOT\CLSID. Delete removes the line and rewrites the result file only when both
 * steps succeed. Every other outcome keeps the line and either says nothing or tells the user what
 * stayed.
 */
#include "pages/page_activex.h"

#include <string.h>

#include "base/regutil.h"
#include "base/textout.h"
#include "res/resource.h"

namespace
{
enum
{
    LINE_SIZE = 1024,
    REWRITE_LINE_SIZE = 512,
    // Fields start after the two flag digits and their "=", as in "10={id}=path=file=text".
    FIELD_START = 3,
    PATH_SIZE = 260,
    VERDICT_SIZE = 160,
    MESSAGE_SIZE = 1024,
    REASON_SIZE = 512
};

// The page has a single Delete button; the second slot is unused (id 0).
const PageLayout kActiveXLayout = {IDD_PAGE_ACTIVEX, "activex.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                   {{IDC_ACTIVEX_DELETE, IDB_PAGE_DELETE}, {0, 0}}};

const char kInternetSettingsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kActiveXCacheValue[] = "ActiveXCache";
const char kNoServer[] = "Doesn't exist";
const char kFileNotDeleted[] = "Delete Failed! Please close all IE windows and try again.";

// The download folder, at most 260 bytes, from a key opened as a repair opens it.
BOOL ReadDownloadFolder(char* folder, DWORD size)
{
    CRegKey key;
    // The key is opened with KEY_ALL_ACCESS; without that right this returns FALSE and Delete
    // stays silent.
    if (key.Open(HKEY_LOCAL_MACHINE, kInternetSettingsKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return FALSE;
    return key.QueryText(kActiveXCacheValue, folder, size) == ERROR_SUCCESS;
}

// A name within the folder: a path in the result file must not lead the deletion elsewhere.
BOOL IsPlainFileName(const char* name)
{
    // Rejects an empty name, any "\", "/" or ":", and the names "." and "..", so the path joined
    // at the folder cannot leave it. For example, "..\x.dll" is refused.
    return name[0] && !strpbrk(name, "\\/:") && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}
}

BOOL ParseActiveXLine(char* line, int length, ActiveXRecord* record)
{
    // The two flag bytes are read below, so a line shorter than two bytes is dropped.
    if (length < 2)
        return FALSE;
    // Any first byte other than '0' marks the control malicious; the source is 0 only for '0'.
    record->malicious = line[0] != '0';
    record->source = line[1] == '0' ? 0 : 1;
    char* fields[4] = {NULL, NULL, NULL, NULL};
    // Four fields: class id, server path, file name and description. The description runs to the
    // CR and keeps any "=" it holds.
    if (!SplitResultLine(line, length, FIELD_START, fields, 4))
        return FALSE;
    CopyText(record->classId, sizeof(record->classId), fields[0]);
    // An empty server path is stored as "Doesn't exist", and a rewritten line carries that text
    // instead of an empty field.
    CopyText(record->serverPath, sizeof(record->serverPath), fields[1][0] ? fields[1] : kNoServer);
    CopyText(record->fileName, sizeof(record->fileName), fields[2]);
    CopyText(record->description, sizeof(record->description), fields[3]);
    return TRUE;
}

int FormatActiveXLine(const ActiveXRecord& record, char* line, size_t size)
{
    // The written line is capped at the smaller of size and 512 bytes.
    size_t lineSize = size < static_cast<size_t>(REWRITE_LINE_SIZE) ? size : static_cast<size_t>(REWRITE_LINE_SIZE);
    // For example, a malicious record with source 1 gives "11={id}=path=file=text" plus CR LF, the
    // form ParseActiveXLine reads back.
    return FormatLine(line, lineSize, "%d%d=%s=%s=%s=%s\r\n", record.malicious ? 1 : 0, record.source ? 1 : 0,
                      record.classId, record.serverPath, record.fileName, record.description);
}

void ActiveXVerdictText(const ActiveXRecord& record, char* text, size_t size)
{
    if (record.malicious)
        FormatText(text, size, "Yes -- %s", record.description);
    else
        CopyText(text, size, "Not Sure");
}

ActiveXDeletion DeleteActiveXControl(const ActiveXRecord& record, RepairResult* result)
{
    char folder[PATH_SIZE + 1] = {0};
    if (!ReadDownloadFolder(folder, sizeof(folder)))
        return ACTIVEX_NO_FOLDER;
    char path[PATH_SIZE * 2];
    FormatText(path, sizeof(path), "%s\\%s", folder, record.fileName);
    *result = IsPlainFileName(record.fileName) ? RepairDeleteFile(path)
                                                : RepairResult{REPAIR_REFUSED, ERROR_INVALID_NAME};
    // The function stops here, so a file that stays also keeps its class registered.
    if (!result->Done())
        return ACTIVEX_FILE_KEPT;
    char classId[256];
    // Maps the listed class id to the real subkey name. FALSE means several subkeys fit, and this
    // is reported as ERROR_AMBIGUOUS_SYSTEM_DEVICE.
    if (!FindListedSubkey(HKEY_CLASSES_ROOT, "CLSID", record.classId, classId, sizeof(classId)))
    {
        *result = RepairResult{REPAIR_REFUSED, ERROR_AMBIGUOUS_SYSTEM_DEVICE};
        return ACTIVEX_REGISTRATION_KEPT;
    }
    *result = RepairDeleteRegKeyTree(HKEY_CLASSES_ROOT, "CLSID", classId);
    // A key that is already gone (refused with ERROR_FILE_NOT_FOUND) counts as removed.
    if (!result->Done() && !(result->outcome == REPAIR_REFUSED && result->error == ERROR_FILE_NOT_FOUND))
        return ACTIVEX_REGISTRATION_KEPT;
    *result = RepairResult{REPAIR_DONE, 0};
    return ACTIVEX_DELETED;
}

CPageActiveX::CPageActiveX() : CRecordPage(kActiveXLayout)
{
}

BOOL CPageActiveX::Parse(char* line, int length, ActiveXRecord& record)
{
    return ParseActiveXLine(line, length, &record);
}

void CPageActiveX::ListText(const ActiveXRecord& record, char* text, size_t size) const
{
    FormatText(text, size, "%s : %s", record.classId, record.fileName);
}

void CPageActiveX::Show(const ActiveXRecord& record)
{
    ShowField(IDC_ACTIVEX_CLSID, record.classId);
    ShowField(IDC_ACTIVEX_FILE, record.serverPath);
    char verdict[VERDICT_SIZE];
    ActiveXVerdictText(record, verdict, sizeof(verdict));
    ShowField(IDC_ACTIVEX_MALICIOUS, verdict);
}

int CPageActiveX::FormatLine(const ActiveXRecord& record, char* line, size_t size) const
{
    return FormatActiveXLine(record, line, size);
}

void CPageActiveX::OnAction(int)
{
    Delete();
}

// The line goes only when the control is gone: file and class registration. A registration
// that stays keeps the line, and the user is told, since the browser can still create the class.
void CPageActiveX::Delete()
{
    int index = SelectedIndex();
    const ActiveXRecord* record = At(index);
    if (!record)
        return;
    RepairResult result = {REPAIR_DONE, 0};
    ActiveXDeletion deletion = DeleteActiveXControl(*record, &result);
    // When the repair was not made because its undo record could not be written, ReportNotRecorded
    // shows the one shared box and Delete adds nothing.
    if (deletion != ACTIVEX_DELETED && ReportNotRecorded(result))
        return;
    switch (deletion)
    {
    case ACTIVEX_NO_FOLDER:
        return;
    case ACTIVEX_FILE_KEPT:
        Message(kFileNotDeleted, "Prompt");
        return;
    case ACTIVEX_REGISTRATION_KEPT:
    {
        char reason[REASON_SIZE];
        // The reason comes from the registration step's error, or from the ambiguity error set
        // when several subkeys fit.
        RepairErrorText(result.error, reason, sizeof(reason));
        char message[MESSAGE_SIZE];
        FormatText(message, sizeof(message),
                   "The ActiveX file has been deleted, but its registration %s could not be removed\r\n\r\n%s",
                   record->classId, reason);
        Message(message, "Prompt");
        return;
    }
    case ACTIVEX_DELETED:
        break;
    }
    // RemoveEntry frees the record, so `record` is not used after this. The rewrite then writes
    // only the remaining lines, and its result is not checked.
    RemoveEntry(index);
    RewriteResultFile();
}
