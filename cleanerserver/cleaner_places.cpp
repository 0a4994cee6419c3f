/*
 * Checks, from a cleaner's text alone, whether each action names a place it may change, and gives
 * the default open command of a few file types. A registry path must lie in a repair place. For
 * DeleteKey, the path below HKLM\SOFTWARE, HKCU\Software or HKCR is also matched against two lists
 * of shared keys, after peeling off "Wow6432Node\" and "Classes\" so the same key reached another
 * way is caught. File paths, service names and host names have their own checks, each filling a
 * reason on failure.
 */
#include "cleanerserver/cleaner_places.h"

#include <stdio.h>
#include <string.h>

#include "base/osversion.h"
#include "repair/places.h"

namespace
{
// Keys below "Software" that hold the entries of many programs: deleting one of them, or a key
// above one, would take legitimate entries with it. A cleaner deletes the entry inside instead.
const char* const kSharedSoftwareKeys[] = {
    "Classes",
    "Clients",
    "Policies",
    "Wow6432Node",
    "Microsoft\\Active Setup\\Installed Components",
    "Microsoft\\Code Store Database\\Distribution Units",
    "Microsoft\\Internet Explorer\\Explorer Bars",
    "Microsoft\\Internet Explorer\\Extensions",
    "Microsoft\\Internet Explorer\\Main",
    "Microsoft\\Internet Explorer\\MenuExt",
    "Microsoft\\Internet Explorer\\SearchUrl",
    "Microsoft\\Internet Explorer\\Toolbar",
    "Microsoft\\Internet Explorer\\URLSearchHooks",
    "Microsoft\\Windows\\CurrentVersion\\App Paths",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks",
    "Microsoft\\Windows\\CurrentVersion\\Internet Settings",
    "Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run",
    "Microsoft\\Windows\\CurrentVersion\\Run",
    "Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
    "Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    "Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
    "Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad",
    "Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix",
    "Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes",
    "Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
    "Microsoft\\Windows NT\\CurrentVersion\\Windows",
    "Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify",
};

// The same for HKEY_CLASSES_ROOT (and "Software\Classes"): the class registrations, the shell's
// own types and the executable types. A key whose name starts with "." is a file extension.
const char* const kSharedClassKeys[] = {
    "*", "AllFilesystemObjects", "AppID", "batfile", "CLSID", "cmdfile", "comfile", "Directory", "Drive",
    "exefile", "file", "Folder", "ftp", "htmlfile", "http", "https", "Interface", "lnkfile", "mailto",
    "piffile", "PROTOCOLS\\Filter", "PROTOCOLS\\Handler", "regfile", "scrfile", "txtfile", "TypeLib",
    "Unknown", "Wow6432Node",
};

// Only ASCII letters count, whatever the locale.
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether key is one of the shared keys or lies above one.
bool IsSharedKey(const std::string& key, const char* const* shared, size_t count)
{
    // The shared key goes in as the lower path, so a match means key is it or one of its parents:
    // "Microsoft\Windows" matches "Microsoft\Windows\CurrentVersion\Run".
    for (size_t i = 0; i < count; ++i)
    {
        std::string below;
        if (IsRegistryPathAtOrBelow(shared[i], key.c_str(), &below))
            return true;
    }
    return false;
}

bool IsSharedClassKey(const std::string& key)
{
    // Every key whose name starts with "." counts as shared, so ".txt" and everything below it are
    // refused.
    if (!key.empty() && key[0] == '.')
        return true;
    std::string below;
    // The 32-bit view is judged as the key it mirrors, so "Wow6432Node\CLSID" is shared like
    // "CLSID". "Wow6432Node" alone leaves below empty and falls to the list, which names it.
    if (IsRegistryPathAtOrBelow(key, "Wow6432Node", &below) && !below.empty())
        return IsSharedClassKey(below);
    return IsSharedKey(key, kSharedClassKeys, sizeof(kSharedClassKeys) / sizeof(kSharedClassKeys[0]));
}

bool IsSharedSoftwareKey(const std::string& key)
{
    std::string below;
    // Trace for "Wow6432Node\Classes\.txt": the Classes test fails, the recursive call drops
    // "Wow6432Node\", then "Classes\" leads to IsSharedClassKey(".txt"), which is true.
    if (IsRegistryPathAtOrBelow(key, "Classes", &below) && !below.empty())
        return IsSharedClassKey(below);
    if (IsRegistryPathAtOrBelow(key, "Wow6432Node", &below) && !below.empty())
        return IsSharedSoftwareKey(below);
    // "Microsoft" and the keys of Windows above the shared ones are parents of a listed key.
    return IsSharedKey(key, kSharedSoftwareKeys, sizeof(kSharedSoftwareKeys) / sizeof(kSharedSoftwareKeys[0]));
}

}

BOOL CheckRegistryPlace(CleanerActionKind kind, HKEY root, const std::string& path, std::string* why)
{
    std::string key = std::string(RegistryRootName(root)) + "\\" + path;
    if (!IsRegistryKeyPath(path))
    {
        *why = "\"" + key + "\" is not a registry key path";
        return FALSE;
    }
    std::string rest;
    const char* placePath = NULL;
    // The call fills rest and placePath, which are read below: rest is matched against the shared
    // lists, and placePath picks the software list.
    if (IsRepairRegistryPlace(root, path, &rest, &placePath))
    {
        // Only deleting a whole key can take other programs' entries with it. Deleting one value
        // of a shared key such as Run is allowed.
        if (kind != ACTION_DELETE_KEY)
            return TRUE;
        bool shared = false;
        if (root == HKEY_CLASSES_ROOT)
            shared = IsSharedClassKey(rest);
        else if (lstrcmpiA(placePath, "SOFTWARE") == 0)
            shared = IsSharedSoftwareKey(rest);
        if (shared)
        {
            *why = "\"" + key + "\" holds entries of other programs: a cleaner deletes the entry, not the key";
            return FALSE;
        }
        return TRUE;
    }
    *why = "\"" + key + "\" is outside the places " + ActionKeyword(kind) +
           " may change (below HKLM\\SOFTWARE, HKCU\\Software, HKCR or the services key)";
    return FALSE;
}

BOOL CheckFilePath(const std::string& text, std::string* path, std::string* why)
{
    // On success, *why is emptied so a reused string carries no stale reason.
    if (ExpandLocalPath(text, path))
    {
        why->clear();
        return TRUE;
    }
    *why = "\"" + text + "\" is not a full local path (like C:\\folder\\file.exe)";
    return FALSE;
}

BOOL CheckServiceName(const std::string& name, std::string* why)
{
    if (!IsServiceKeyName(name))
    {
        *why = "\"" + name + "\" is not a service name";
        return FALSE;
    }
    return TRUE;
}

BOOL CheckHostName(const std::string& host, std::string* why)
{
    // An empty name fails here, before the loop reads host[0] and after.
    bool good = !host.empty() && host.size() <= 255 && host[0] != '.' && host[0] != '-';
    for (size_t i = 0; good && i < host.size(); ++i)
    {
        char c = host[i];
        good = IsLetter(c) || IsDigit(c) || c == '-' || c == '_' || c == '.';
    }
    if (!good)
    {
        *why = "\"" + host + "\" is not a host name";
        return FALSE;
    }
    if (lstrcmpiA(host.c_str(), "localhost") == 0)
    {
        *why = "the entry for localhost stays: Windows needs it";
        return FALSE;
    }
    return TRUE;
}

BOOL DefaultOpenCommand(const char* fileType, char* command, size_t size)
{
    static const char* const kPlainTypes[] = {"batfile", "exefile", "comfile", "cmdfile", "piffile"};
    for (const char* type : kPlainTypes)
    {
        if (lstrcmpiA(fileType, type) == 0)
        {
            // The command is passed as an argument to "%s", so its "%1" and "%*" are copied
            // literally rather than read as format directives.
            snprintf(command, size, "%s", "\"%1\" %*");
            return TRUE;
        }
    }
    if (lstrcmpiA(fileType, "scrfile") == 0)
    {
        snprintf(command, size, "%s", "\"%1\" /S");
        return TRUE;
    }
    if (lstrcmpiA(fileType, "regfile") == 0)
    {
        snprintf(command, size, "regedit.exe %s", "\"%1\"");
        return TRUE;
    }
    if (lstrcmpiA(fileType, "txtfile") == 0)
    {
        char windows[MAX_PATH] = {0};
        GetWindowsDirectoryA(windows, sizeof(windows));
        // Windows 9x keeps notepad.exe in the Windows folder itself, later systems in system32.
        snprintf(command, size, IsWin9x() ? "%s\\notepad.exe %s" : "%s\\system32\\notepad.exe %s", windows, "%1");
        return TRUE;
    }
    // Any other type leaves command untouched.
    return FALSE;
}
