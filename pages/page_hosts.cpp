/*
 * Reads the lines of "hosts.tmp" into HostsRecord entries, formats each one for the list, and
 * shows the selected entry's address, name and a description of what it does to the browser. The
 * page overrides only forward to the free functions, so the parsing and text rules live outside
 * the class. The page's single button goes through OnAction to EditHostsFile. EditHostsFile loads
 * the hosts file before the editor is shown and, when the load fails, shows a message instead.
 */
#include "pages/page_hosts.h"

#include "base/textout.h"
#include "pages/edit_hosts_dlg.h"
#include "repair/repair.h"
#include "res/resource.h"

namespace
{
// FIELD_START is 2, which skips the verdict digit and its "=" before the fields begin.
enum { LINE_SIZE = 1024, FIELD_START = 2, DESCRIPTION_SIZE = 1024, MESSAGE_SIZE = 1024, REASON_SIZE = 512 };

const PageLayout kHostsLayout = {IDD_PAGE_HOSTS, "hosts.tmp", IDC_PAGE_LIST, LINE_SIZE,
                                 {{IDC_HOSTS_EDIT_FILE, IDB_PAGE_CHANGE}, {0, 0}}};

const char kLoopbackAddress[] = "127.0.0.1";
}

BOOL ParseHostsLine(char* line, int length, HostsRecord* record)
{
    char* fields[2] = {NULL, NULL};
    if (!SplitResultLine(line, length, FIELD_START, fields, 2))
        return FALSE;
    // Set to 0 whatever the line's verdict digit holds.
    record->flagged = 0;
    CopyText(record->address, sizeof(record->address), fields[0]);
    CopyText(record->hostName, sizeof(record->hostName), fields[1]);
    return TRUE;
}

void HostsListText(const HostsRecord& record, char* text, size_t size)
{
    FormatText(text, size, "%16s : %s", record.address, record.hostName);
}

void HostsDescriptionText(const HostsRecord& record, char* text, size_t size)
{
    if (lstrcmpiA(record.address, kLoopbackAddress) != 0)
        FormatText(text, size, "Browser will be directed to %s when type %s", record.address, record.hostName);
    else if (lstrcmpiA(record.hostName, "localhost") == 0)
        CopyText(text, size, "Normal");
    else
        FormatText(text, size, "%s is blocked", record.hostName);
}

CPageHosts::CPageHosts() : CRecordPage(kHostsLayout)
{
}

BOOL CPageHosts::Parse(char* line, int length, HostsRecord& record)
{
    return ParseHostsLine(line, length, &record);
}

void CPageHosts::ListText(const HostsRecord& record, char* text, size_t size) const
{
    HostsListText(record, text, size);
}

void CPageHosts::Show(const HostsRecord& record)
{
    ShowField(IDC_HOSTS_ADDRESS, record.address);
    ShowField(IDC_HOSTS_NAME, record.hostName);
    char description[DESCRIPTION_SIZE];
    HostsDescriptionText(record, description, sizeof(description));
    ShowField(IDC_HOSTS_DESCRIPTION, description);
}

void CPageHosts::OnAction(int)
{
    EditHostsFile();
}

// A hosts file that exists but cannot be read (another program holds it) is not opened in the
// editor at all: a save from an empty edit would replace what could not be read.
void CPageHosts::EditHostsFile()
{
    CEditHostsDlg editor(this);
    DWORD error = 0;
    // On failure, Load fills error, and the editor is never shown.
    if (!editor.Load(&error))
    {
        char reason[REASON_SIZE];
        RepairErrorText(error, reason, sizeof(reason));
        char message[MESSAGE_SIZE];
        // The limit is shown in whole MB by integer division, so any part of a megabyte is
        // dropped.
        if (error == ERROR_FILE_TOO_LARGE)
            FormatText(message, sizeof(message),
                       "The hosts file %s is too large for the editor: it takes files of up to %d MB", editor.Path(),
                       CEditHostsDlg::MAX_HOSTS_FILE_SIZE / (1024 * 1024));
        else
            FormatText(message, sizeof(message), "Can't read the hosts file %s, so it can't be edited now\r\n\r\n%s",
                       editor.Path(), reason);
        Message(message, "Prompt");
        return;
    }
    // Reached only after a successful Load.
    editor.DoModal();
}
