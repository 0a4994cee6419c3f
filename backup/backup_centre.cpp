#include "backup/backup_centre.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "backup/settings_file.h"
#include "base/folders.h"
#include "base/handles.h"
#include "base/textout.h"
#include "base/trace.h"
#include "fw/dialog.h"
#include "repair/journal.h"
#include "res/resource.h"

namespace
{
const char kSuccess[] = "Success";
const char kPrompt[] = "Prompt";
const char kBackupFailed[] = "Bacup failed";
const char kRestoreFailed[] = "Restore failed";

// Room for a line of the list (a file name of the folder, with a journal's date and count) and
// for the folder before a name.
const size_t kPathSize = 2 * MAX_PATH;

// Between a journal's file name and its date and count in the list.
const char kJournalNoteStart[] = "  (";
// Lines of a report of changes that could not be undone; the rest is counted.
const size_t kReportedFailures = 12;

// What a file of the "backup" folder holds, by its whole shape: an undo journal (its first line,
// or, when that is damaged, lines that only a journal has), or a settings backup (a section
// header); a file that is neither is read as a settings backup, which finds nothing to restore.
enum BackupFileKind
{
    BACKUP_KIND_SETTINGS,
    BACKUP_KIND_JOURNAL
};

BOOL HasSettingsSectionFile(const char* path)
{
    CHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    return file.IsValid() && HasSettingsSection(file);
}

BackupFileKind KindOfBackupFile(const char* name)
{
    char path[kPathSize];
    FormatText(path, sizeof(path), "%s\\%s", kBackupFolder, name);
    if (IsJournalFile(path))
        return BACKUP_KIND_JOURNAL;
    if (HasSettingsSectionFile(path))
        return BACKUP_KIND_SETTINGS;
    return HasJournalLines(path) ? BACKUP_KIND_JOURNAL : BACKUP_KIND_SETTINGS;
}

// When the run that wrote a journal began, from its name ("Repairs-YYYY-MM-DD-HH-MM-SS-PID...").
BOOL JournalStartTime(const char* name, SYSTEMTIME* time)
{
    unsigned int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char rest = 0;
    memset(time, 0, sizeof(*time));
    if (sscanf(name, "Repairs-%4u-%2u-%2u-%2u-%2u-%2u%c", &year, &month, &day, &hour, &minute, &second, &rest) != 7 ||
        rest != '-' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return FALSE;
    time->wYear = static_cast<WORD>(year);
    time->wMonth = static_cast<WORD>(month);
    time->wDay = static_cast<WORD>(day);
    time->wHour = static_cast<WORD>(hour);
    time->wMinute = static_cast<WORD>(minute);
    time->wSecond = static_cast<WORD>(second);
    return TRUE;
}

// "Repairs-....txt  (2026-12-13 21:58:19, 3 changes)": the journal's name, then when its run
// began and how many changes it can undo (a journal named otherwise: its count alone).
void FormatJournalLine(const char* name, int changes, char* line, size_t size)
{
    const char* noun = changes == 1 ? "change" : "changes";
    SYSTEMTIME time;
    if (!JournalStartTime(name, &time))
    {
        FormatText(line, size, "%s%s%d %s)", name, kJournalNoteStart, changes, noun);
        return;
    }
    FormatText(line, size, "%s%s%04u-%02u-%02u %02u:%02u:%02u, %d %s)", name, kJournalNoteStart, time.wYear,
               time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, changes, noun);
}

// The list line of a journal's name (its text up to the note), or LB_ERR.
LRESULT FindJournalLine(HWND list, const char* name)
{
    size_t length = strlen(name);
    LRESULT count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index)
    {
        char text[kPathSize] = {0};
        LRESULT textLength = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        if (textLength == LB_ERR || textLength >= static_cast<LRESULT>(sizeof(text)))
            continue;
        ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        if (_strnicmp(text, name, length) == 0 && (text[length] == '\0' || strncmp(text + length, kJournalNoteStart,
                                                                                    sizeof(kJournalNoteStart) - 1) == 0))
            return index;
    }
    return LB_ERR;
}

void Tell(CWnd* owner, const char* text, const char* caption)
{
    ::MessageBoxA(CWnd::GetSafeOwner(owner), text, caption, MB_OK);
}

// Dialog "Choose Backup File": the proposed name, which the user may change before OK.
class CChooseBackupFileDlg : public CDialog
{
public:
    explicit CChooseBackupFileDlg(CWnd* parent) : CDialog(IDD_CHOOSE_BACKUP_FILE, parent)
    {
        m_szFileName[0] = '\0';
    }

    // Longer than a name may be, so that OK can refuse a longer one instead of cutting it.
    char m_szFileName[2 * (BACKUP_NAME_MAX + 1)];

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_BACKUP_FILE_NAME, m_szFileName, sizeof(m_szFileName));
        DDV_MaxChars(pDX, m_szFileName, BACKUP_NAME_MAX);
    }
};

void ReportBackup(CWnd* owner, const BackupTally& tally)
{
    if (tally.unsaved == 0)
    {
        Tell(owner, "Backup Successfully!", kSuccess);
        return;
    }
    char text[128];
    FormatText(text, sizeof(text), "Backup finished: %d of %d settings could not be saved", tally.unsaved,
               tally.saved + tally.unsaved);
    Tell(owner, text, kPrompt);
}

void RestoreSettingsFile(CWnd* owner, const char* name)
{
    char path[kPathSize];
    FormatText(path, sizeof(path), "%s\\%s", kBackupFolder, name);
    CHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
    {
        Tell(owner, "Can't open backup file", kRestoreFailed);
        return;
    }
    RestoreTally tally = {0, 0, 0};
    RestoreSettingsBackup(file, &tally);
    file.Close();
    if (tally.sections == 0)
    {
        char text[kPathSize + 128];
        FormatText(text, sizeof(text), "Nothing to restore: %s holds no Service, AutoRun-Registry, BHO or Toolbar section",
                   name);
        Tell(owner, text, kPrompt);
        return;
    }
    if (tally.failed == 0)
    {
        Tell(owner, "Restore successfully!", kSuccess);
        return;
    }
    char text[128];
    FormatText(text, sizeof(text), "Restore finished: %d of %d settings could not be written", tally.failed,
               tally.entries);
    Tell(owner, text, kPrompt);
}

void RestoreJournal(CWnd* owner, const char* name)
{
    char path[kPathSize];
    FormatText(path, sizeof(path), "%s\\%s", kBackupFolder, name);
    // A journal of the older format carries no seal: anyone may have written it. Only the user
    // can vouch for it, and even then only its registry values and keys are put back.
    BOOL unsealedConfirmed = FALSE;
    if (IsUnsealedJournal(path))
    {
        char question[kPathSize + 320];
        FormatText(question, sizeof(question),
                   "%s was written by an older version of Sentrova and carries no seal, so nobody can tell whether "
                   "it was changed since. Undo only the registry values and keys it names, if you trust it?",
                   name);
        if (::MessageBoxA(CWnd::GetSafeOwner(owner), question, kPrompt, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        unsealedConfirmed = TRUE;
    }
    JournalUndoReport report;
    if (!UndoJournalFile(path, &report, unsealedConfirmed))
    {
        char text[kPathSize + 160];
        FormatText(text, sizeof(text),
                   "Nothing was restored: line %d of %s is damaged or names a place Sentrova does not repair",
                   report.badLine, name);
        Tell(owner, text, kRestoreFailed);
        return;
    }
    if (report.failures.empty())
    {
        char text[128];
        FormatText(text, sizeof(text), "Restore successfully! %d %s undone", report.undone,
                   report.undone == 1 ? "change" : "changes");
        Tell(owner, text, kSuccess);
        return;
    }
    char head[128];
    FormatText(head, sizeof(head), "Restore finished: %d of %d changes could not be undone:", report.failed,
               report.changes);
    std::string text = head;
    for (size_t i = 0; i < report.failures.size() && i < kReportedFailures; ++i)
        text += "\r\n" + report.failures[i];
    if (report.failures.size() > kReportedFailures)
        text += "\r\n...";
    Tell(owner, text.c_str(), kPrompt);
}
}

void FormatDefaultBackupName(const SYSTEMTIME& time, char* name, size_t size)
{
    FormatText(name, size, "%d-%d-%d-%d-%d-%d.svb", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
               time.wSecond);
}

// Calls visit(fileName, path) for each file (not folder) of the backup folder.
template <class Visit>
void ForEachBackupFile(Visit visit)
{
    char pattern[kPathSize];
    FormatText(pattern, sizeof(pattern), "%s\\*.*", kBackupFolder);
    WIN32_FIND_DATAA found;
    CFindHandle find;
    if (!find.First(pattern, &found))
        return;
    do
    {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        char path[kPathSize];
        FormatText(path, sizeof(path), "%s\\%s", kBackupFolder, found.cFileName);
        visit(found.cFileName, path);
    } while (find.Next(&found));
}

void ListBackupFolder(HWND list)
{
    ForEachBackupFile([list](const char* fileName, const char* path) {
        int changes = 0;
        char line[kPathSize];
        if (ReadJournalSummary(path, &changes))
            FormatJournalLine(fileName, changes, line, sizeof(line));
        else
            CopyText(line, sizeof(line), fileName);
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    });
}

void BackupSettings(CWnd* owner, HWND list)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    CChooseBackupFileDlg dialog(owner);
    FormatDefaultBackupName(now, dialog.m_szFileName, sizeof(dialog.m_szFileName));
    if (dialog.DoModal() != IDOK)
        return;

    // A fresh installation has no folder yet; without it no backup could ever be made.
    EnsureBackupFolder();
    char path[kPathSize];
    FormatText(path, sizeof(path), ".\\%s\\%s", kBackupFolder, dialog.m_szFileName);
    CHandle file(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
    {
        SV_TRACE("backup: cannot create %s (error %lu)", path, GetLastError());
        Tell(owner, "Can't create backup file", kBackupFailed);
        return;
    }
    BackupTally tally = {0, 0, FALSE};
    WriteSettingsBackup(file, &tally);
    file.Close();
    if (tally.writeFailed)
    {
        // An incomplete file would restore only part of the settings: it must not be offered.
        SV_TRACE("backup: writing %s failed", path);
        DeleteFileA(path);
        Tell(owner, "Can't create backup file", kBackupFailed);
        return;
    }
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(dialog.m_szFileName));
    ReportBackup(owner, tally);
}

void RestoreSelected(CWnd* owner, HWND list)
{
    LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR)
    {
        Tell(owner, "Please choose a backup file to restore", kPrompt);
        return;
    }
    char name[kPathSize] = {0};
    LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length == LB_ERR || length >= static_cast<LRESULT>(sizeof(name)))
    {
        Tell(owner, "Can't open backup file", kRestoreFailed);
        return;
    }
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name));
    // A journal's line carries its date and count after the name.
    char* note = strstr(name, kJournalNoteStart);
    if (note)
    {
        *note = '\0';
        if (KindOfBackupFile(name) != BACKUP_KIND_JOURNAL)
            *note = kJournalNoteStart[0];
    }
    RestoreBackupFile(owner, name);
}

void RestoreBackupFile(CWnd* owner, const char* name)
{
    switch (KindOfBackupFile(name))
    {
    case BACKUP_KIND_SETTINGS:
        RestoreSettingsFile(owner, name);
        break;
    case BACKUP_KIND_JOURNAL:
        RestoreJournal(owner, name);
        break;
    }
}

void RefreshJournalLines(HWND list)
{
    LRESULT selected = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    ForEachBackupFile([list](const char* fileName, const char* path) {
        int changes = 0;
        if (!ReadJournalSummary(path, &changes))
            return;
        char line[kPathSize];
        FormatJournalLine(fileName, changes, line, sizeof(line));
        LRESULT index = FindJournalLine(list, fileName);
        if (index == LB_ERR)
        {
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
            return;
        }
        // The journal's count changed: its line is written again in its place.
        char present[kPathSize] = {0};
        ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(present));
        if (strcmp(present, line) == 0)
            return;
        ::SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        ::SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line));
    });
    if (selected != LB_ERR)
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}
