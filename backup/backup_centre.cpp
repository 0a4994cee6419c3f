#include "backup/backup_centre.h"

#include "backup/settings_file.h"
#include "base/folders.h"
#include "base/handles.h"
#include "base/textout.h"
#include "base/trace.h"
#include "fw/dialog.h"
#include "res/resource.h"

namespace
{
const char kSuccess[] = "Success";
const char kPrompt[] = "Prompt";
const char kBackupFailed[] = "Bacup failed";
const char kRestoreFailed[] = "Restore failed";

// Room for a name of the list (a file name of the folder) and the folder before it.
const size_t kNameSize = MAX_PATH + 1;
const size_t kPathSize = 2 * MAX_PATH;

// What a file of the "backup" folder holds. Only settings backups so far; every file the user
// puts there is read as one (lines outside the known sections are skipped).
enum BackupFileKind
{
    BACKUP_KIND_SETTINGS
};

BackupFileKind KindOfBackupFile(const char*)
{
    return BACKUP_KIND_SETTINGS;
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
    RestoreTally tally = {0, 0};
    RestoreSettingsBackup(file, &tally);
    file.Close();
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
}

void FormatDefaultBackupName(const SYSTEMTIME& time, char* name, size_t size)
{
    FormatText(name, size, "%d-%d-%d-%d-%d-%d.svb", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
               time.wSecond);
}

void ListBackupFolder(HWND list)
{
    char pattern[kPathSize];
    FormatText(pattern, sizeof(pattern), "%s\\*.*", kBackupFolder);
    WIN32_FIND_DATAA found;
    CFindHandle find;
    if (!find.First(pattern, &found))
        return;
    do
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(found.cFileName));
    } while (find.Next(&found));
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
    char name[kNameSize] = {0};
    LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length == LB_ERR || length >= static_cast<LRESULT>(sizeof(name)))
    {
        Tell(owner, "Can't open backup file", kRestoreFailed);
        return;
    }
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name));
    RestoreBackupFile(owner, name);
}

void RestoreBackupFile(CWnd* owner, const char* name)
{
    switch (KindOfBackupFile(name))
    {
    case BACKUP_KIND_SETTINGS:
        RestoreSettingsFile(owner, name);
        break;
    }
}
