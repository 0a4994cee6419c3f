/*
 * Reads "fa.tmp" lines into FileAssociationRecord values and repairs a selected type from
 * kRepairTable. FindRepairRow matches the type name. BuildCommand then produces the command text,
 * either fixed or built from the Windows folder. RepairFileAssociation writes that text as the
 * default value of the type's open command key under HKEY_CLASSES_ROOT. Fix turns each outcome
 * into a message and never changes the list.
 */
#include "pages/page_file_association.h"

#include <string.h>

#include "base/osversion.h"
#include "base/textout.h"
#include "res/resource.h"

namespace
{
// FIELD_START skips the single verdict character and its "=". PATH_SIZE bounds both the key path
// and the built command.
enum { LINE_SIZE = 1024, FIELD_START = 2, PATH_SIZE = 260, MESSAGE_SIZE = 1024, REASON_SIZE = 512 };

const PageLayout kFileAssociationLayout = {IDD_PAGE_FILEASSOCIATION, "fa.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                          {{IDC_FA_FIX, IDB_PAGE_FIX}, {0, 0}}};

enum CommandKind
{
    COMMAND_FIXED,      // written as it stands
    COMMAND_NOTEPAD,    // notepad in the Windows folder (9x) or its system32 folder
    COMMAND_REGEDIT     // regedit.exe with the quoted file
};

struct RepairRow
{
    const char* typeName;
    const char* keyPath;
    CommandKind kind;
    const char* command;
};

// "%1" and "%*" are left for the shell to fill in with the file and its arguments.
const RepairRow kRepairTable[] = {
    {"batfile", "batfile\\shell\\open\\command", COMMAND_FIXED, "\"%1\" %*"},
    {"exefile", "exefile\\shell\\open\\command", COMMAND_FIXED, "\"%1\" %*"},
    {"comfile", "comfile\\shell\\open\\command", COMMAND_FIXED, "\"%1\" %*"},
    {"cmdfile", "cmdfile\\shell\\open\\command", COMMAND_FIXED, "\"%1\" %*"},
    {"txtfile", "txtfile\\shell\\open\\command", COMMAND_NOTEPAD, NULL},
    {"regfile", "regfile\\shell\\open\\command", COMMAND_REGEDIT, NULL},
    {"scrfile", "scrfile\\shell\\open\\command", COMMAND_FIXED, "\"%1\" /S"},
    {"piffile", "piffile\\shell\\open\\command", COMMAND_FIXED, "\"%1\" %*"},
};

// NULL for a type outside the table, which RepairFileAssociation turns into REPAIR_UNAVAILABLE.
const RepairRow* FindRepairRow(const char* typeName)
{
    for (const RepairRow& row : kRepairTable)
        if (lstrcmpiA(row.typeName, typeName) == 0)
            return &row;
    return NULL;
}

void BuildCommand(const RepairRow& row, char* command, size_t size)
{
    char windows[PATH_SIZE] = {0};
    UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
    // A result of zero leaves the zeroed buffer empty. A result as large as the buffer (the needed
    // size) is discarded too, so the command becomes "\system32\notepad.exe %1" rather than
    // holding a cut-off folder.
    if (length >= sizeof(windows))
        windows[0] = '\0';
    switch (row.kind)
    {
    case COMMAND_NOTEPAD:
        // "%1" is passed as an argument rather than written into the format, so FormatText leaves
        // it as the shell placeholder.
        FormatText(command, size, IsWin9x() ? "%s\\notepad.exe %s" : "%s\\system32\\notepad.exe %s", windows, "%1");
        break;
    case COMMAND_REGEDIT:
        FormatText(command, size, "regedit.exe %s", "\"%1\"");
        break;
    case COMMAND_FIXED:
        CopyText(command, size, row.command);
        break;
    }
}
}

BOOL ParseFileAssociationLine(char* line, int length, FileAssociationRecord* record)
{
    if (length < 1)
        return FALSE;
    record->abnormal = line[0] != '0';
    char* fields[2] = {NULL, NULL};
    if (!SplitResultLine(line, length, FIELD_START, fields, 2))
        return FALSE;
    CopyText(record->typeName, sizeof(record->typeName), fields[0]);
    CopyText(record->command, sizeof(record->command), fields[1]);
    return TRUE;
}

BOOL DefaultOpenCommand(const char* typeName, char* keyPath, size_t keySize, char* command, size_t commandSize)
{
    const RepairRow* row = FindRepairRow(typeName);
    if (!row)
        return FALSE;
    CopyText(keyPath, keySize, row->keyPath);
    BuildCommand(*row, command, commandSize);
    return TRUE;
}

RepairResult RepairFileAssociation(const char* typeName)
{
    char keyPath[PATH_SIZE];
    char command[PATH_SIZE];
    if (!DefaultOpenCommand(typeName, keyPath, sizeof(keyPath), command, sizeof(command)))
    {
        RepairResult unknown = {REPAIR_UNAVAILABLE, 0};
        return unknown;
    }
    // A NULL name writes the key's default value. The size counts the terminator, for example 9
    // bytes for "\"%1\" %*".
    return RepairSetRegValue(HKEY_CLASSES_ROOT, keyPath, NULL, REG_SZ, command,
                             static_cast<DWORD>(strlen(command) + 1));
}

CPageFileAssociation::CPageFileAssociation() : CRecordPage(kFileAssociationLayout)
{
}

BOOL CPageFileAssociation::Parse(char* line, int length, FileAssociationRecord& record)
{
    return ParseFileAssociationLine(line, length, &record);
}

void CPageFileAssociation::ListText(const FileAssociationRecord& record, char* text, size_t size) const
{
    CopyText(text, size, record.typeName);
}

void CPageFileAssociation::Show(const FileAssociationRecord& record)
{
    ShowField(IDC_FA_TYPE, record.typeName);
    ShowField(IDC_FA_COMMAND, record.command);
    ShowField(IDC_FA_ABNORMAL, record.abnormal ? "Yes, This association has been modified" : "No, it is normal");
}

void CPageFileAssociation::OnAction(int)
{
    Fix();
}

// "Fix Success" only for a command that was written: a key that cannot be opened (the type has
// lost its open command key, or no rights) or a refused write is reported as a failed fix.
void CPageFileAssociation::Fix()
{
    const FileAssociationRecord* record = Selected();
    if (!record)
        return;
    RepairResult result = RepairFileAssociation(record->typeName);
    // An unknown type gets a different prompt depending on whether the run judged it abnormal.
    if (result.outcome == REPAIR_UNAVAILABLE)
    {
        Message(record->abnormal ? "Don't know how fix this file association" : "This file association is normal.",
                "Prompt");
        return;
    }
    // The case where ReportNotRecorded has already shown a message ends here.
    if (ReportNotRecorded(result))
        return;
    if (!result.Done())
    {
        char reason[REASON_SIZE];
        RepairErrorText(result.error, reason, sizeof(reason));
        char message[MESSAGE_SIZE];
        FormatText(message, sizeof(message), "Fix Failed! The open command of %s was not changed\r\n\r\n%s",
                   record->typeName, reason);
        Message(message, "Prompt");
        return;
    }
    Message("Fix Success", "Prompt");
}
