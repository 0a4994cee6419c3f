#include "repair/places.h"

#include <string.h>

#include "base/regutil.h"

namespace
{
struct CRegistryPlace
{
    HKEY root;
    const char* path;
};

const CRegistryPlace kRegistryPlaces[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE"},
    {HKEY_CURRENT_USER, "Software"},
    {HKEY_CLASSES_ROOT, ""},
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services"},
};

struct CRootName
{
    const char* name;
    HKEY root;
};

const CRootName kRootNames[] = {
    {"HKLM", HKEY_LOCAL_MACHINE}, {"HKCU", HKEY_CURRENT_USER}, {"HKCR", HKEY_CLASSES_ROOT}, {"HKU", HKEY_USERS},
};

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether the drive of a full path is a network drive (a letter mapped to a share).
bool IsNetworkDrive(char letter)
{
    char root[4] = {letter, ':', '\\', '\0'};
    return GetDriveTypeA(root) == DRIVE_REMOTE;
}

struct CFileIdentity
{
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

BOOL ReadFileIdentity(const char* path, CFileIdentity* identity)
{
    // No access asked: only the identity is read, of a file or a folder, whoever holds it open.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!read)
        return FALSE;
    identity->volume = info.dwVolumeSerialNumber;
    identity->indexHigh = info.nFileIndexHigh;
    identity->indexLow = info.nFileIndexLow;
    return TRUE;
}

bool SameIdentity(const CFileIdentity& a, const CFileIdentity& b)
{
    return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}
}

bool IsRegistryPathAtOrBelow(const std::string& path, const char* place, std::string* rest)
{
    size_t length = strlen(place);
    if (length == 0)
    {
        *rest = path;
        return true;
    }
    if (path.size() < length || _strnicmp(path.c_str(), place, length) != 0)
        return false;
    if (path.size() == length)
    {
        rest->clear();
        return true;
    }
    if (path[length] != '\\')
        return false;
    *rest = path.substr(length + 1);
    return true;
}

BOOL IsRegistryKeyPath(const std::string& path)
{
    if (path.empty() || path.size() > REPAIR_MAX_PATH)
        return false;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end == start || end - start > 255)
            return false;
        // "." and ".." are names like any other to the registry, but read as a climb to a person.
        std::string part = path.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

HKEY RepairRootOf(const char* name)
{
    for (const CRootName& root : kRootNames)
        if (lstrcmpiA(root.name, name) == 0)
            return root.root;
    return NULL;
}

BOOL IsRepairRegistryPlace(HKEY root, const std::string& path, std::string* rest, const char** placePath)
{
    if (!IsRegistryKeyPath(path))
        return FALSE;
    for (const CRegistryPlace& place : kRegistryPlaces)
    {
        std::string below;
        if (place.root != root || !IsRegistryPathAtOrBelow(path, place.path, &below) || below.empty())
            continue;
        if (rest)
            *rest = below;
        if (placePath)
            *placePath = place.path;
        return TRUE;
    }
    return FALSE;
}

BOOL IsFullLocalPath(const std::string& path)
{
    if (path.size() < 4 || path.size() > REPAIR_MAX_PATH || !IsLetter(path[0]) || path[1] != ':' || path[2] != '\\')
        return FALSE;
    for (size_t i = 2; i < path.size(); ++i)
    {
        if (strchr("/:*?\"<>|", path[i]) || static_cast<unsigned char>(path[i]) < 0x20)
            return FALSE;
    }
    // Every part after the drive is a real name: no ".", "..", empty part or trailing blank or
    // dot, which Windows would quietly read as another name.
    size_t start = 3;
    while (start <= path.size())
    {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end == start)
            return FALSE;
        char last = path[end - 1];
        if (last == '.' || last == ' ' || IsDeviceName(path.substr(start, end - start)))
            return FALSE;
        start = end + 1;
    }
    return !IsNetworkDrive(path[0]);
}

BOOL IsDeviceName(const std::string& part)
{
    // The file system takes the name before the first dot, trailing blanks dropped.
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && base[base.size() - 1] == ' ')
        base.erase(base.size() - 1);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* device : kDevices)
        if (lstrcmpiA(base.c_str(), device) == 0)
            return TRUE;
    if (base.size() != 4 || base[3] < '1' || base[3] > '9')
        return FALSE;
    return _strnicmp(base.c_str(), "COM", 3) == 0 || _strnicmp(base.c_str(), "LPT", 3) == 0;
}

BOOL ExpandLocalPath(const std::string& text, std::string* path)
{
    char expanded[REPAIR_MAX_PATH + 2] = {0};
    DWORD length = ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof(expanded));
    // The length counts the closing zero; a longer expansion is no path a repair may name.
    if (length == 0 || length > sizeof(expanded))
        return FALSE;
    if (!IsFullLocalPath(expanded))
        return FALSE;
    path->assign(expanded);
    return TRUE;
}

BOOL IsInFolderByIdentity(const char* path, const char* folder)
{
    CFileIdentity own;
    if (!ReadFileIdentity(folder, &own))
        return FALSE;
    // Each level from the path itself up to just below its drive: any of them may be the folder.
    std::string level = path;
    for (;;)
    {
        CFileIdentity identity;
        if (ReadFileIdentity(level.c_str(), &identity) && SameIdentity(identity, own))
            return TRUE;
        size_t slash = level.find_last_of("\\/");
        if (slash == std::string::npos || slash < 3)
            return FALSE;
        level.erase(slash);
    }
}

BOOL IsServiceKeyName(const std::string& name)
{
    return !name.empty() && name.size() <= 256 && name.find_first_of("\\/") == std::string::npos;
}

BOOL IsBareFileName(const std::string& name)
{
    return !name.empty() && name.size() < MAX_PATH && name[0] != '.' &&
           name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}
