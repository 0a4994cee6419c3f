/*
 * Reads "sharedresource.tmp" lines into ShareRecord entries and shows the selected one with a
 * verdict taken from its flag and name. Close Share either makes a lasting change or deletes the
 * share at once. For IPC$ the lasting change is the start types of its two services; for a default
 * disk share it is two server registry values. Restart IPC$ sets those services back to automatic
 * start. Only an immediate delete removes a list entry, and the file stays as the run wrote it.
 */
#include "pages/page_shared_resource.h"

#include "base/textout.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// AUTO_START and DEMAND_START are the numbers StartTypeName shows as "Auto Start" and "Demand
// Start".
enum { LINE_SIZE = 1024, FIELD_COUNT = 5, MESSAGE_SIZE = 512, AUTO_START = 2, DEMAND_START = 3 };

// The page has two buttons, and OnAction tells them apart by id.
const PageLayout kShareLayout = {IDD_PAGE_SHAREDRESOURCE, "sharedresource.tmp", IDC_SHARE_LIST, LINE_SIZE,
                                 {{IDC_SHARE_CLOSE, IDB_PAGE_DELETE}, {IDC_SHARE_RESTART_IPC, IDB_PAGE_REFRESH}}};

const char kServerParameters[] = "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters";
// The services are set in this order, so a failure at "Browser" leaves "lanmanserver" unchanged.
const char* const kIpcServices[] = {"Browser", "lanmanserver"};
}

BOOL ParseShareLine(char* line, int length, ShareRecord* record)
{
    if (length < 2 || line[1] != '=')
        return FALSE;
    record->flagged = line[0] != '0';
    char* fields[FIELD_COUNT] = {NULL, NULL, NULL, NULL, NULL};
    if (!SplitResultLine(line, length, 2, fields, FIELD_COUNT, LAST_FIELD_AFTER_LAST_SEPARATOR))
        return FALSE;
    CopyText(record->name, sizeof(record->name), fields[0]);
    CopyText(record->path, sizeof(record->path), fields[1]);
    CopyText(record->comment, sizeof(record->comment), fields[2]);
    CopyText(record->typeName, sizeof(record->typeName), fields[3]);
    CopyText(record->currentUsers, sizeof(record->currentUsers), fields[4]);
    return TRUE;
}

const char* ShareVerdictText(const ShareRecord& record)
{
    // The flag takes precedence over the name, so a flagged ipc$ still reads as a connection. The
    // name tests ignore case.
    if (record.flagged)
        return "Somebody is connecting to this shared resource";
    if (lstrcmpiA(record.name, "ipc$") == 0)
        return "This share can be used to probe system information";
    if (lstrcmpiA(record.name, "admin$") == 0)
        return "This share is a default share for administrator";
    return "No";
}

BOOL IsDefaultDiskShare(const char* shareName)
{
    // An empty name fails the first test, so shareName[1] is not read. Only two characters are
    // checked, so "D$" and "d$data" both count.
    return shareName[0] >= 'A' && shareName[0] <= 'z' && shareName[1] == '$';
}

CPageSharedResource::CPageSharedResource() : CRecordPage(kShareLayout)
{
}

BOOL CPageSharedResource::Parse(char* line, int length, ShareRecord& record)
{
    return ParseShareLine(line, length, &record);
}

void CPageSharedResource::ListText(const ShareRecord& record, char* text, size_t size) const
{
    CopyText(text, size, record.name);
}

void CPageSharedResource::Show(const ShareRecord& record)
{
    ShowField(IDC_SHARE_NAME, record.name);
    ShowField(IDC_SHARE_PATH, record.path);
    ShowField(IDC_SHARE_COMMENT, record.comment);
    ShowField(IDC_SHARE_USERS, record.currentUsers);
    ShowField(IDC_SHARE_MALICIOUS, ShareVerdictText(record));
}

void CPageSharedResource::OnAction(int buttonId)
{
    if (buttonId == IDC_SHARE_CLOSE)
        CloseShare();
    else
        RestartIpc();
}

void CPageSharedResource::CloseShare()
{
    int index = SelectedIndex();
    const ShareRecord* record = At(index);
    if (!record)
        return;
    // Answering No to either question falls through to deleting the share now. For a default disk
    // share, a FALSE from CloseDefaultSharesForGood falls through as well. A Yes for IPC$ returns
    // here whether or not the services were set.
    if (lstrcmpiA(record->name, "IPC$") == 0)
    {
        if (Message("Do you want to close IPC$ permanently ?", "Prompt", MB_YESNO) == IDYES)
        {
            CloseIpcForGood();
            return;
        }
    }
    else if (IsDefaultDiskShare(record->name))
    {
        if (Message("This is default share, Do you want to close it permanently ? ", "Prompt", MB_YESNO) == IDYES &&
            CloseDefaultSharesForGood())
            return;
    }
    DeleteShareNow(index);
}

BOOL CPageSharedResource::SetIpcServicesStart(DWORD startType)
{
    for (const char* service : kIpcServices)
    {
        RepairResult result = RepairSetServiceStartType(service, startType);
        if (result.outcome == REPAIR_NO_MANAGER)
        {
            Message("Can't open service manager", NULL);
            return FALSE;
        }
        // A service that cannot be opened ends the loop silently; an unrecorded change is reported
        // by ReportNotRecorded.
        if (result.outcome == REPAIR_NOT_OPENED || ReportNotRecorded(result))
            return FALSE;
    }
    return TRUE;
}

BOOL CPageSharedResource::CloseIpcForGood()
{
    if (!SetIpcServicesStart(DEMAND_START))
        return FALSE;
    Message("IPC$ will be permanently close at next startup", "Success");
    return TRUE;
}

// The shares themselves stay until Windows starts again without them. A write whose undo record
// could not be written ends the action there (TRUE): closing the share for now would be refused
// for the same reason.
BOOL CPageSharedResource::CloseDefaultSharesForGood()
{
    // Only the not-recorded case of the AutoShareWks write stops here. Any other failure goes on,
    // and the AutoShareServer result alone decides the message.
    if (ReportNotRecorded(RepairSetRegDword(HKEY_LOCAL_MACHINE, kServerParameters, "AutoShareWks", 0)))
        return TRUE;
    RepairResult result = RepairSetRegDword(HKEY_LOCAL_MACHINE, kServerParameters, "AutoShareServer", 0);
    if (ReportNotRecorded(result))
        return TRUE;
    // FALSE sends CloseShare on to delete the selected share now.
    if (!result.Done())
        return FALSE;
    Message("All Default Shares are closed, You have to reboot windows", "Success");
    return TRUE;
}

void CPageSharedResource::DeleteShareNow(int index)
{
    const ShareRecord* record = At(index);
    if (!record)
        return;
    RepairResult result = RepairDeleteShare(record->name);
    // On failure only ReportNotRecorded may speak; any other refusal leaves the entry without a
    // message.
    if (!result.Done())
    {
        ReportNotRecorded(result);
        return;
    }
    char message[MESSAGE_SIZE];
    // The message is formatted while the entry still exists, before RemoveEntry drops it.
    FormatText(message, sizeof(message), "Shared Resource [ %s ] has been delete from windows", record->name);
    Message(message, "Prompt");
    RemoveEntry(index);
}

BOOL CPageSharedResource::IsIpcListed() const
{
    int count = EntryCount();
    for (int i = 0; i < count; ++i)
    {
        const ShareRecord* record = At(i);
        // At can return NULL, so each entry is checked before its name is compared, ignoring case.
        if (record && lstrcmpiA(record->name, "ipc$") == 0)
            return TRUE;
    }
    return FALSE;
}

void CPageSharedResource::RestartIpc()
{
    // An ipc$ in the run's list means the share is already open, so the services are left as they
    // are.
    if (IsIpcListed())
    {
        Message("IPC$ has been opened", "Prompt");
        return;
    }
    if (SetIpcServicesStart(AUTO_START))
        Message("IPC$ will be started at next startup", "Success");
}
