#include "cleanerserver/cleaner_guard.h"

#include <string.h>

#include "base/handles.h"
#include "base/textout.h"
#include "comserver/ComServer.h"
#include "repair/places.h"

FileProtectionQuery g_pfnSystemProtectsFile = AskSystemFileProtection;

namespace
{
// The keys of the program, below HKLM\SOFTWARE or HKCU\Software, and below HKCR (as
// "Software\Classes" too).
const char kOwnSoftwareKey[] = "Sentrova";
const char* const kOwnClassKeys[] = {
    "CLSID\\{B80D7484-92C7-453A-9151-827BD2D64BFF}",   // the reference component
    "CLSID\\{38CED73E-5D59-42FF-88D7-0292D3138A75}",   // this component
};

// The long form of a path: of the path itself when it exists, else of its folder with the name
// put back. Short names ("PROGRA~1") would otherwise hide a folder from a comparison.
void LongPath(const char* path, char* out, size_t size)
{
    char full[MAX_PATH] = {0};
    DWORD length = GetFullPathNameA(path, sizeof(full), full, NULL);
    if (length == 0 || length >= sizeof(full))
    {
        CopyText(out, size, path);
        return;
    }
    if (GetLongPathNameA(full, out, static_cast<DWORD>(size)) != 0)
        return;
    char* lastSlash = strrchr(full, '\\');
    if (!lastSlash)
    {
        CopyText(out, size, full);
        return;
    }
    *lastSlash = '\0';
    char folder[MAX_PATH] = {0};
    if (GetLongPathNameA(full, folder, sizeof(folder)) == 0)
        CopyText(folder, sizeof(folder), full);
    FormatText(out, size, "%s\\%s", folder, lastSlash + 1);
}

BOOL ModuleFolder(HMODULE module, char* folder, size_t size)
{
    char path[MAX_PATH] = {0};
    DWORD length = GetModuleFileNameA(module, path, sizeof(path));
    if (length == 0 || length >= sizeof(path))
        return FALSE;
    char* lastSlash = strrchr(path, '\\');
    if (!lastSlash)
        return FALSE;
    *lastSlash = '\0';
    LongPath(path, folder, size);
    return TRUE;
}

bool IsInFolder(const char* path, const char* folder)
{
    size_t length = strlen(folder);
    return length > 0 && strlen(path) > length && _strnicmp(path, folder, length) == 0 && path[length] == '\\';
}

// Whether one key path is the other or lies below it, either way round.
bool OnSameBranch(const std::string& path, const std::string& key)
{
    size_t shorter = path.size() < key.size() ? path.size() : key.size();
    if (_strnicmp(path.c_str(), key.c_str(), shorter) != 0)
        return false;
    if (path.size() == key.size())
        return true;
    const std::string& longer = path.size() > key.size() ? path : key;
    return longer[shorter] == '\\';
}

bool IsOwnClassKey(const std::string& path)
{
    for (const char* key : kOwnClassKeys)
    {
        if (OnSameBranch(path, key))
            return true;
    }
    return false;
}

// Strips a leading "Wow6432Node\" (the 32-bit view of the same key on 64-bit Windows).
std::string WithoutWowNode(const std::string& path)
{
    static const char kWow[] = "Wow6432Node\\";
    if (_strnicmp(path.c_str(), kWow, sizeof(kWow) - 1) == 0)
        return path.substr(sizeof(kWow) - 1);
    return path;
}
}

BOOL IsOwnFile(const char* path)
{
    char longPath[MAX_PATH] = {0};
    LongPath(path, longPath, sizeof(longPath));
    HMODULE modules[] = {NULL, comserver::Module()};
    for (HMODULE module : modules)
    {
        // By spelling for a path that does not exist (yet), by the file system's identity of each
        // level for one that does: a folder link or a mapped drive letter spells it otherwise.
        char folder[MAX_PATH] = {0};
        if (ModuleFolder(module, folder, sizeof(folder)) &&
            (IsInFolder(longPath, folder) || IsInFolderByIdentity(path, folder)))
            return TRUE;
    }
    return FALSE;
}

BOOL IsOwnRegistryKey(HKEY root, const std::string& path)
{
    if (root == HKEY_CLASSES_ROOT)
        return IsOwnClassKey(WithoutWowNode(path));
    if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER)
        return FALSE;
    static const char kSoftware[] = "Software\\";
    if (_strnicmp(path.c_str(), kSoftware, sizeof(kSoftware) - 1) != 0)
        return FALSE;
    std::string below = WithoutWowNode(path.substr(sizeof(kSoftware) - 1));
    static const char kClasses[] = "Classes\\";
    if (_strnicmp(below.c_str(), kClasses, sizeof(kClasses) - 1) == 0)
        return IsOwnClassKey(WithoutWowNode(below.substr(sizeof(kClasses) - 1)));
    return OnSameBranch(below, kOwnSoftwareKey);
}

BOOL AskSystemFileProtection(const char* path)
{
    typedef BOOL(WINAPI * SfcIsFileProtectedFn)(HANDLE, LPCWSTR);
    char library[MAX_PATH] = {0};
    UINT length = GetSystemDirectoryA(library, sizeof(library));
    if (length == 0 || length + sizeof("\\sfc.dll") > sizeof(library))
        return FALSE;
    lstrcatA(library, "\\sfc.dll");
    CLibrary sfc(library);
    SfcIsFileProtectedFn isProtected = sfc.Proc<SfcIsFileProtectedFn>("SfcIsFileProtected");
    if (!isProtected)
        return FALSE;
    WCHAR widePath[MAX_PATH] = {0};
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0)
        return FALSE;
    return isProtected(NULL, widePath);
}

BOOL SystemProtectsFile(const char* path)
{
    char longPath[MAX_PATH] = {0};
    LongPath(path, longPath, sizeof(longPath));
    return g_pfnSystemProtectsFile(longPath);
}
