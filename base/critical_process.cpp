/*
 * Decides whether an image path names one of a fixed set of system processes. The path is
 * rewritten from its kernel spelling into a drive path and split at its last backslash into folder
 * and file name. The name is matched against the list without regard to case. The folder is then
 * compared with the system folder, after both are expanded to long names.
 */
#include "base/critical_process.h"

#include <string.h>

#include "base/textout.h"

namespace
{
const char* const kCriticalImages[] = {"smss.exe",     "csrss.exe",    "wininit.exe",
                                       "winlogon.exe", "services.exe", "lsass.exe"};

// The kernel's spellings of a path: "\??\" before the drive, "\SystemRoot\" for the Windows folder.
void NormaliseImagePath(const char* imagePath, char* path, size_t size)
{
    static const char kObjectPrefix[] = "\\??\\";
    static const char kSystemRoot[] = "\\SystemRoot\\";
    if (_strnicmp(imagePath, kObjectPrefix, sizeof(kObjectPrefix) - 1) == 0)
    {
        CopyText(path, size, imagePath + sizeof(kObjectPrefix) - 1);
        return;
    }
    // Example: with the Windows folder C:\WINDOWS, "\SystemRoot\System32\lsass.exe" becomes
    // "C:\WINDOWS\System32\lsass.exe".
    if (_strnicmp(imagePath, kSystemRoot, sizeof(kSystemRoot) - 1) == 0)
    {
        char windows[MAX_PATH] = {0};
        GetWindowsDirectoryA(windows, sizeof(windows));
        FormatText(path, size, "%s\\%s", windows, imagePath + sizeof(kSystemRoot) - 1);
        return;
    }
    CopyText(path, size, imagePath);
}
}

BOOL IsCriticalSystemImage(const char* imagePath)
{
    if (!imagePath || !*imagePath)
        return FALSE;
    char path[MAX_PATH] = {0};
    NormaliseImagePath(imagePath, path, sizeof(path));
    char* lastSlash = strrchr(path, '\\');
    // A bare name with no folder is never counted, however it is spelled.
    if (!lastSlash)
        return FALSE;
    *lastSlash = '\0';
    const char* name = lastSlash + 1;
    bool critical = false;
    for (const char* image : kCriticalImages)
    {
        if (lstrcmpiA(name, image) == 0)
            critical = true;
    }
    if (!critical)
        return FALSE;
    char system[MAX_PATH] = {0};
    UINT length = GetSystemDirectoryA(system, sizeof(system));
    if (length == 0 || length >= sizeof(system))
        return FALSE;
    // Short and long spellings of the same folder compare equal once both are long.
    char folder[MAX_PATH] = {0};
    // When the folder cannot be expanded (it does not exist, for one), the path is compared as it
    // stands.
    if (GetLongPathNameA(path, folder, sizeof(folder)) == 0)
        CopyText(folder, sizeof(folder), path);
    char longSystem[MAX_PATH] = {0};
    if (GetLongPathNameA(system, longSystem, sizeof(longSystem)) == 0)
        CopyText(longSystem, sizeof(longSystem), system);
    return lstrcmpiA(folder, longSystem) == 0;
}
