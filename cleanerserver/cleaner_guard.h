#pragma once
// What no cleaner action may touch, whatever its signed text says: the program's own files and
// registry keys, and files the system protects (the processes Windows cannot run without are the
// repair functions' own test, IsProtectedImage of repair/repair.h). An action that would is refused
// and reported; the other actions of the cleaner still run. Checked on the machine when the
// action runs (the places a text may name: cleaner_places.h).

#include <windows.h>

#include <string>

// Whether path (existing or not) lies in the folder of the running program or of this component,
// in any spelling of that folder (short names, a folder link, a mapped drive letter).
BOOL IsOwnFile(const char* path);

// Whether a key is one of the program's own (its settings and installation identifier under
// "Software\Sentrova", the registrations of its two components) or holds one of them.
BOOL IsOwnRegistryKey(HKEY root, const std::string& path);

// Whether the system protects the file (Windows File Protection, or the resource protection of
// later systems: SfcIsFileProtected of "sfc.dll" in the system folder). FALSE on systems without it.
BOOL SystemProtectsFile(const char* path);

// SystemProtectsFile asks this function. A test build of the component points it at a stand-in,
// because Wine protects no file; the shipped component never changes it.
typedef BOOL (*FileProtectionQuery)(const char* path);
extern FileProtectionQuery g_pfnSystemProtectsFile;
BOOL AskSystemFileProtection(const char* path);
