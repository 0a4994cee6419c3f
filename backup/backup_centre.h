#pragma once
// The Backup Centre's actions behind its panel: the list of saved files in the "backup" folder,
// Backup (save the settings into a new file there) and Restore (write a chosen file back). Both
// actions run on the user-interface thread and end with a message box, as the user must know
// how it went; the list is the panel's list box, one bare file name a line.
//
// The folder may hold files of other kinds beside settings backups: ListBackupFolder lists every
// file, RestoreBackupFile decides by a file's kind how it is restored.

#include <windows.h>
#include <stddef.h>

class CWnd;

enum
{
    BACKUP_NAME_MAX = 255   // characters of a backup file name the user may give
};

// The proposed name of a backup made at `time`: "%d-%d-%d-%d-%d-%d.svb" with the year, month,
// day, hour, minute and second (2024-3-5-14-7-9.svb).
void FormatDefaultBackupName(const SYSTEMTIME& time, char* name, size_t size);

// Adds the name of every entry of the "backup" folder that is not a folder to the end of `list`,
// in the order the file system gives them. No folder: nothing is added, nothing is said.
void ListBackupFolder(HWND list);

// Brings the journals' lines up to date: a journal made since the list was filled is added to
// its end, a journal whose number of changes grew gets its line written again; other lines and
// the selection stay.
void RefreshJournalLines(HWND list);

// Backup: proposes a name in the "Choose Backup File" dialog and, on OK, writes the settings
// backup into a new file of that name in "backup" (never over an existing file; the folder is
// made when missing), adds the name to the end of `list` and reports. `owner` is the window the
// dialog and messages belong to.
void BackupSettings(CWnd* owner, HWND list);

// Restore: restores the file selected in `list`, or asks the user to choose one.
void RestoreSelected(CWnd* owner, HWND list);

// Restores the file `name` of the "backup" folder in the way its kind needs and reports.
void RestoreBackupFile(CWnd* owner, const char* name);
