#include "app/startup.h"

#include <objbase.h>
#include <stdio.h>
#include <string.h>

#include "app/globals.h"
#include "base/handles.h"
#include "base/textout.h"
#include "cleaner/ICustomizedCleaner.h"
#include "reference/IReference.h"
#include "update/pending_update.h"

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
    if (InstallPendingUpdate(TrustedSigningKeys()) == PENDING_REJECTED)
        ReportRejectedUpdate();
}

void ReportRejectedUpdate()
{
    MessageBoxA(NULL,
                "The downloaded reference file was not installed: its signature is not valid. Sentrova goes on "
                "with its current reference file.",
                "Update", MB_OK);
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
