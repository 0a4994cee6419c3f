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
        if (last == '.' || last == ' ')
            return FALSE;
        start = end + 1;
    }
    return TRUE;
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
