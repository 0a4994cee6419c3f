#include "app/working_folder.h"

#include <shlobj.h>
#include <string.h>

#include "base/folders.h"
#include "base/textout.h"
#include "base/trace.h"

namespace
{
BOOL g_bPerUserWorkingFolder = FALSE;

// The folder of Sentrova.exe, without the trailing backslash unless it is a drive's root ("C:\\",
// as GetCurrentDirectory gives it).
BOOL GetProgramFolder(char* folder, size_t size)
{
    DWORD length = GetModuleFileNameA(NULL, folder, static_cast<DWORD>(size));
    if (length == 0 || length >= size)
        return FALSE;
    char* slash = strrchr(folder, '\\');
    if (!slash)
        return FALSE;
    slash[slash == folder + 2 && folder[1] == ':' ? 1 : 0] = '\0';
    return TRUE;
}

// Both paths in their long form without a trailing backslash, compared without regard to case: a
// shortcut may hold "C:\PROGRA~1\Sentrova\" for the folder that GetModuleFileName gives long.
BOOL IsSameFolder(const char* first, const char* second)
{
    char longNames[2][MAX_PATH];
    const char* paths[2] = {first, second};
    for (int i = 0; i < 2; ++i)
    {
        DWORD length = GetLongPathNameA(paths[i], longNames[i], MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            CopyText(longNames[i], MAX_PATH, paths[i]);
        size_t end = strlen(longNames[i]);
        if (end > 3 && longNames[i][end - 1] == '\\')
            longNames[i][end - 1] = '\0';
    }
    return lstrcmpiA(longNames[0], longNames[1]) == 0;
}

// Whether this user may make files there: the question the working files will ask. The access
// rights alone do not answer it (a read-only medium, a share). GetTempFileName is no help: Wine's
// reports a name even when it could not make the file.
BOOL CanCreateFilesIn(const char* folder)
{
    for (DWORD attempt = 0; attempt < 16; ++attempt)
    {
        char probe[MAX_PATH];
        int length = FormatText(probe, sizeof(probe), "%s\\~svw%lx.tmp", folder,
                                static_cast<unsigned long>(GetCurrentProcessId() * 16 + attempt));
        if (length <= 0 || static_cast<size_t>(length) >= sizeof(probe) - 1)
            return FALSE;
        HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, NULL);
        if (file != INVALID_HANDLE_VALUE)
        {
            CloseHandle(file);
            return TRUE;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return FALSE;
    }
    return FALSE;
}

BOOL EnterPerUserFolder()
{
    char appData[MAX_PATH];
    if (FAILED(SHGetFolderPathA(NULL, CSIDL_APPDATA | CSIDL_FLAG_CREATE, NULL, SHGFP_TYPE_CURRENT, appData)))
        return FALSE;
    char folder[MAX_PATH];
    int length = FormatText(folder, sizeof(folder), "%s\\Sentrova", appData);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(folder) - 1)
        return FALSE;
    return EnsureFolder(folder) && SetCurrentDirectoryA(folder);
}
}

BOOL SelectWorkingFolder()
{
    char current[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof(current), current);
    char program[MAX_PATH];
    if (length == 0 || length >= sizeof(current) || !GetProgramFolder(program, sizeof(program)))
        return FALSE;
    if (!IsSameFolder(current, program) || CanCreateFilesIn(current))
        return FALSE;
    // Without a folder of its own the program stays where it was started, as it always did.
    if (!EnterPerUserFolder())
    {
        SV_TRACE("start-up: %s is read-only and no per-user folder could be made", current);
        return FALSE;
    }
    g_bPerUserWorkingFolder = TRUE;
    return TRUE;
}

BOOL WorkingFolderIsPerUser()
{
    return g_bPerUserWorkingFolder;
}

const char* ShippedFile(const char* name, char* buffer, size_t size)
{
    char program[MAX_PATH];
    if (!g_bPerUserWorkingFolder || !GetProgramFolder(program, sizeof(program)))
        return name;
    int length = FormatText(buffer, size, "%s\\%s", program, name);
    return length > 0 && static_cast<size_t>(length) < size - 1 ? buffer : name;
}

void ReportUpdateNeedsWriteAccess(HWND owner)
{
    char program[MAX_PATH];
    if (!GetProgramFolder(program, sizeof(program)))
        CopyText(program, sizeof(program), "Sentrova's folder");
    char text[MAX_PATH + 256];
    FormatText(text, sizeof(text),
               "Sentrova's reference file is in %s, which this account cannot change.\r\n"
               "To update it, start Sentrova as an administrator (Run as administrator) and choose "
               "Online Update again.",
               program);
    MessageBoxA(owner, text, "Update", MB_OK);
}
