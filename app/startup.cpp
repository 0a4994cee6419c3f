#include "app/startup.h"

#include <objbase.h>
#include <stdio.h>
#include <string.h>

#include "app/globals.h"
#include "base/handles.h"
#include "base/textout.h"
#include "base/trace.h"
#include "cleaner/ICustomizedCleaner.h"
#include "reference/IReference.h"

namespace
{
const char* const kWorkingFiles[] = {
    "Overall.log", "UserInfo.txt", "~update.dll", "process.tmp", "service.tmp", "socket.tmp",
    "sharedresource.tmp", "lsp.tmp", "autorun.tmp", "ierestriction.tmp", "iepage.tmp",
    "ieurlprefix.tmp", "ieurlsearchhook.tmp", "iebhotoolbar.tmp", "ietoolbarbutton.tmp",
    "activex.tmp", "hosts.tmp", "keylogger.tmp", "fa.tmp",
};

const char* SkipProgramPath(const char* commandLine)
{
    const char* p = commandLine;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '"')
    {
        const char* closing = strchr(p + 1, '"');
        return closing ? closing + 1 : p + strlen(p);
    }
    while (*p && *p != ' ' && *p != '\t')
        ++p;
    return p;
}

void DeleteBackupFiles()
{
    char remembered[MAX_PATH];
    memset(remembered, 0, sizeof(remembered));
    GetCurrentDirectoryA(sizeof(remembered), remembered);
    char backupDir[MAX_PATH];
    FormatText(backupDir, sizeof(backupDir), "%s\\backup", remembered);
    if (!SetCurrentDirectoryA(backupDir))
        return;

    WIN32_FIND_DATAA found;
    CFindHandle find;
    for (bool more = find.First("*.svb", &found); more; more = find.Next(&found))
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA(found.cFileName);
    }
    find.Close();
    SetCurrentDirectoryA(remembered);
}

template <class T>
BOOL CreateComponent(const CLSID& clsid, const IID& iid, T** component, const char* failureText)
{
    HRESULT hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(component));
    if (FAILED(hr) || !*component)
    {
        // The box says which component; the reason is only for developers.
        SV_TRACE("start-up: component not created (0x%08lx): %s", static_cast<unsigned long>(hr), failureText);
        *component = NULL;
        MessageBoxA(NULL, failureText, "Error", MB_OK);
        return FALSE;
    }
    return TRUE;
}
}

MaintenanceAction ParseMaintenanceOption(const char* commandLine)
{
    const char* dash = strchr(SkipProgramPath(commandLine), '-');
    if (!dash)
        return MAINTENANCE_NONE;
    return dash[1] == 'U' ? MAINTENANCE_CLEAN : MAINTENANCE_QUIT;
}

void DeleteWorkingFiles()
{
    for (size_t i = 0; i < sizeof(kWorkingFiles) / sizeof(kWorkingFiles[0]); ++i)
        DeleteFileA(kWorkingFiles[i]);
    DeleteBackupFiles();
}

void InstallDownloadedReference()
{
    CHandle update(CreateFileA("~update.dll", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL));
    if (!update.IsValid())
        return;
    update.Close();
    // The user is not told: the library that is still there is used.
    if (!DeleteFileA("sentrova.dll") && GetLastError() != ERROR_FILE_NOT_FOUND)
        SV_TRACE("start-up: old reference library not deleted (error %lu)", GetLastError());
    if (!MoveFileA("~update.dll", "sentrova.dll"))
        SV_TRACE("start-up: downloaded reference library not installed (error %lu)", GetLastError());
}

BOOL CreateComponents()
{
    if (!CreateComponent(CLSID_SentrovaReference, IID_IReference, &g_pReference, "Can't Initialize COM Object"))
        return FALSE;
    return CreateComponent(CLSID_CustomizedCleaner, IID_ICustomizedCleaner, &g_pCleaner,
                           "Can't Initialize COM Object : CustomizedCleaner");
}

void ReleaseComponents()
{
    if (g_pReference)
        g_pReference->Release();
    g_pReference = NULL;
    if (g_pCleaner)
        g_pCleaner->Release();
    g_pCleaner = NULL;
}
