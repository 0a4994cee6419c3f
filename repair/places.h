#pragma once
// The places the repairs act on, named once: what a cleaner may name, and what an undo journal
// may point at. A journal is a text file in the working folder that anyone could edit; checking
// it against these places keeps its undo from writing anywhere a repair could not have written.
//
//   registry  keys below HKLM\SOFTWARE, HKCU\Software, HKCR or HKLM\SYSTEM\CurrentControlSet\Services
//             (the auto-run, helper object, toolbar, context menu, ActiveX, search hook, IE
//             settings and restrictions, URL prefix, Winsock catalogue, file association, share
//             and AppInit places all lie there), not those keys themselves
//   files     a full local path ("C:\folder\file.exe"), taken as the file system takes it:
//             environment strings expanded first; no relative or network path (nor a drive letter
//             of a network drive), no device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
//             without an extension) as any part, no wildcard, no "." or ".." part, no stream name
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
// Whether path is a full local file path as above (nothing expanded).
BOOL IsFullLocalPath(const std::string& path);
// The path text names once its environment strings ("%SystemRoot%") are expanded, when that is a
// full local path; FALSE otherwise.
BOOL ExpandLocalPath(const std::string& text, std::string* path);
// Whether one part of a path names a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9; any case, with or
// without an extension or trailing blanks).
BOOL IsDeviceName(const std::string& part);
// Whether path is the folder or lies in it, told by what the file system says each existing level
// of path is (its volume and file index), not by its spelling: a folder link to the folder, a
// drive letter mapped to a folder above it or a short name lead to the same file.
BOOL IsInFolderByIdentity(const char* path, const char* folder);
// Whether name can be a service's key name.
BOOL IsServiceKeyName(const std::string& name);
// Whether name is a plain file name (no folder, no drive, not starting with a dot).
BOOL IsBareFileName(const std::string& name);
