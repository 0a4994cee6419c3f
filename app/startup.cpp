/*
 * Prepares the process before any window: finds where the program path ends on the command line,
 * picks the maintenance option, deletes working files and backups, installs a pending reference
 * library, and creates and releases the two components. SkipProgramPath walks an unquoted path
 * blank by blank and asks NamesModule whether the text read so far names this process's module;
 * ParseMaintenanceOption and ProgramArguments both build on it. Creating a component first asks
 * COM for the registered class and falls back to CreateComponentBesideProgram with the library's
 * name. ReleaseComponents sets both globals to NULL, so a second call releases nothing.
 */
#include "app/startup.h"

#include <objbase.h>
#include <stdio.h>
#include <string.h>

#include "app/globals.h"
#include "app/portable_components.h"
#include "app/unattended_options.h"
#include "base/handles.h"
#include "base/textout.h"
#include "base/trace.h"
#include "cleaner/ICustomizedCleaner.h"
#include "reference/IReference.h"
#include "update/pending_update.h"

namespace
{
// Bare names: they are deleted from whatever the current directory is, and a missing file only
// makes DeleteFileA fail, which is ignored.
const char* const kWorkingFiles[] = {
    "Overall.log", "UserInfo.txt", "~update.dll", "process.tmp", "service.tmp", "socket.tmp",
    "sharedresource.tmp", "lsp.tmp", "autorun.tmp", "ierestriction.tmp", "iepage.tmp",
    "ieurlprefix.tmp", "ieurlsearchhook.tmp", "iebhotoolbar.tmp", "ietoolbarbutton.tmp",
    "activex.tmp", "hosts.tmp", "keylogger.tmp", "fa.tmp",
};

// Only space and tab end an unquoted path; any other character is part of it.
BOOL IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// TRUE when the first length bytes of text equal the module path, or its end after a backslash
// (a program started by a relative path), without regard to case. ".exe" may be left out.
BOOL NamesModule(const char* text, size_t length, const char* modulePath)
{
    size_t pathLength = strlen(modulePath);
    const char* extension = strrchr(modulePath, '.');
    // With "C:\Program Files\Sentrova\sv.exe" the candidates are the full 32 characters and the 29
    // before ".exe", so both "...\sv.exe" and "sv" can match.
    size_t withoutExtension = extension && _stricmp(extension, ".exe") == 0 ? extension - modulePath : pathLength;
    const size_t candidates[] = {pathLength, withoutExtension};
    for (size_t candidate : candidates)
    {
        // Empty text never names the module, and text longer than a candidate cannot be its tail.
        if (length == 0 || length > candidate)
            continue;
        const char* tail = modulePath + candidate - length;
        // The tail must start the path or follow a backslash, so "v" does not name "...\sv.exe"
        // although it ends it.
        if (tail != modulePath && tail[-1] != '\\')
            continue;
        if (_strnicmp(tail, text, length) == 0)
            return TRUE;
    }
    return FALSE;
}

// Returns a pointer into commandLine where the arguments start, including the blank that separates
// them.
const char* SkipProgramPath(const char* commandLine, const char* modulePath)
{
    const char* p = commandLine;
    while (IsBlank(*p))
        ++p;
    if (*p == '"')
    {
        const char* closing = strchr(p + 1, '"');
        // A quote that is never closed takes the rest of the line, leaving no arguments.
        return closing ? closing + 1 : p + strlen(p);
    }
    // An unquoted path with blanks: the first blank after the module's own path ends it.
    const char* firstBlank = NULL;
    // Each blank and the terminating zero is a possible end. For "C:\Program Files\Sentrova\sv.exe
    // -U" the end after "C:\Program" names nothing, the one after "sv.exe" does, and " -U" is
    // returned.
    for (const char* end = p;; ++end)
    {
        if (*end && !IsBlank(*end))
            continue;
        if (!firstBlank)
            firstBlank = end;
        if (modulePath && NamesModule(p, static_cast<size_t>(end - p), modulePath))
            return end;
        if (!*end)
            break;
    }
    // firstBlank is set at the zero at the latest, so the result is never NULL.
    return firstBlank;
}

// Does nothing when the "backup" folder cannot be entered; the found names are relative, so the
// current directory must stay there while they are deleted, and it is restored afterwards.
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
HRESULT CreateComponentQuietly(const CLSID& clsid, const IID& iid, T** component, const char* libraryName)
{
    HRESULT hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(component));
    // Not registered at all: a copy unpacked from the portable zip has its components beside it.
    if (hr == REGDB_E_CLASSNOTREG)
        hr = CreateComponentBesideProgram(libraryName, clsid, iid, reinterpret_cast<void**>(component));
    // A success that delivers no pointer counts as a failure, and any failure leaves *component
    // NULL, so callers can test the global alone.
    if (SUCCEEDED(hr) && !*component)
        hr = E_NOINTERFACE;
    if (FAILED(hr))
        *component = NULL;
    return hr;
}

template <class T>
BOOL CreateComponent(const CLSID& clsid, const IID& iid, T** component, const char* libraryName,
                     const char* failureText)
{
    HRESULT hr = CreateComponentQuietly(clsid, iid, component, libraryName);
    if (FAILED(hr))
    {
        // The box says which component; the reason is only for developers.
        SV_TRACE("start-up: component not created (0x%08lx): %s", static_cast<unsigned long>(hr), failureText);
        MessageBoxA(NULL, failureText, "Error", MB_OK);
        return FALSE;
    }
    return TRUE;
}
}

// GetModuleFileNameA returns MAX_PATH when it truncates; such a path, or none, is passed as NULL,
// and the zeroed extra byte keeps the buffer terminated.
MaintenanceAction ParseMaintenanceOption(const char* commandLine)
{
    char modulePath[MAX_PATH + 1];
    memset(modulePath, 0, sizeof(modulePath));
    DWORD length = GetModuleFileNameA(NULL, modulePath, MAX_PATH);
    return ParseMaintenanceOption(commandLine, length > 0 && length < MAX_PATH ? modulePath : NULL);
}

MaintenanceAction ParseMaintenanceOption(const char* commandLine, const char* modulePath)
{
    const char* arguments = SkipProgramPath(commandLine, modulePath);
    // Unattended arguments win, so their "-" characters are never read as an option.
    if (IsUnattendedArguments(arguments))
        return MAINTENANCE_NONE;
    const char* dash = strchr(arguments, '-');
    if (!dash)
        return MAINTENANCE_NONE;
    // Only the first "-" counts, and only the character right after it, case-sensitively: "
    // -Update" cleans, " -u" or " -x" quits.
    return dash[1] == 'U' ? MAINTENANCE_CLEAN : MAINTENANCE_QUIT;
}

const char* ProgramArguments(const char* commandLine, const char* modulePath)
{
    if (modulePath)
        return SkipProgramPath(commandLine, modulePath);
    char ownPath[MAX_PATH + 1];
    memset(ownPath, 0, sizeof(ownPath));
    DWORD length = GetModuleFileNameA(NULL, ownPath, MAX_PATH);
    return SkipProgramPath(commandLine, length > 0 && length < MAX_PATH ? ownPath : NULL);
}

void DeleteWorkingFiles()
{
    for (size_t i = 0; i < sizeof(kWorkingFiles) / sizeof(kWorkingFiles[0]); ++i)
        DeleteFileA(kWorkingFiles[i]);
    DeleteBackupFiles();
}

void InstallDownloadedReference()
{
    PendingVersions versions;
    PendingUpdateResult result = InstallPendingUpdate(TrustedSigningKeys(), &versions);
    char text[PENDING_REFUSAL_TEXT_SIZE];
    // A message box appears only when PendingRefusalText has something to say about the result.
    if (PendingRefusalText(result, versions, text, sizeof(text)))
        MessageBoxA(NULL, text, "Update", MB_OK);
}

HRESULT CreateReferenceComponent()
{
    return CreateComponentQuietly(CLSID_SentrovaReference, IID_IReference, &g_pReference, "sentrova.dll");
}

BOOL CreateComponents()
{
    // The cleaner is not attempted when the reference component fails, and start-up ends.
    if (!CreateComponent(CLSID_SentrovaReference, IID_IReference, &g_pReference, "sentrova.dll",
                         "Can't Initialize COM Object"))
        return FALSE;
    return CreateComponent(CLSID_CustomizedCleaner, IID_ICustomizedCleaner, &g_pCleaner, "CustomizedCleaner.dll",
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
