#pragma once
// The places the repairs act on, named once: what a cleaner may name, and what an undo journal
// may point at. A journal is a text file in the working folder that anyone could edit; checking
// it against these places keeps its undo from writing anywhere a repair could not have written.
//
//   registry  keys below HKLM\SOFTWARE, HKCU\Software, HKCR or HKLM\SYSTEM\CurrentControlSet\Services
//             (the auto-run, helper object, toolbar, context menu, ActiveX, search hook, IE
//             settings and restrictions, URL prefix, Winsock catalogue, file association, share
//             and AppInit places all lie there), not those keys themselves
//   files     a full local path ("C:\folder\file.exe"): no relative, network or device path, no
//             wildcard, no "." or ".." part, no stream name
//   services  a service key name (no "\" or "/")

#include <windows.h>

#include <string>

enum
{
    REPAIR_MAX_PATH = MAX_PATH - 1   // characters of a file path or a registry key path
};

// The short name of a root key as journals and cleaners write it ("HKLM", "HKCU", "HKCR", "HKU")
// and back; NULL for a name that is none of them.
HKEY RepairRootOf(const char* name);

// Whether registry path is `place` or lies below it (letter case ignored); *rest gets what
// follows the place ("" for the place itself). An empty place holds every path.
bool IsRegistryPathAtOrBelow(const std::string& path, const char* place, std::string* rest);

// Whether path has no empty part (no leading, trailing or doubled backslash) and none longer
// than the registry allows.
BOOL IsRegistryKeyPath(const std::string& path);
// Whether path (below root) is well formed and lies below one of the registry places; *rest
// (may be NULL) gets the part below the place, *placePath the place's own path.
BOOL IsRepairRegistryPlace(HKEY root, const std::string& path, std::string* rest = NULL,
                           const char** placePath = NULL);
// Whether path is a full local file path as above.
BOOL IsFullLocalPath(const std::string& path);
// Whether name can be a service's key name.
BOOL IsServiceKeyName(const std::string& name);
// Whether name is a plain file name (no folder, no drive, not starting with a dot).
BOOL IsBareFileName(const std::string& name);
