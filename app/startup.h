#pragma once
// The pieces of start-up that run before any window: the maintenance option, installing a
// downloaded reference library and creating the two components.

#include <windows.h>

enum MaintenanceAction
{
    MAINTENANCE_NONE,    // no option: start normally
    MAINTENANCE_CLEAN,   // "-U": delete the working files, then end
    MAINTENANCE_QUIT     // any other "-" option: end at once
};

// Looks at the arguments after the program path only: a "-" inside the folder the program is
// installed in must not keep it from starting. The program path is that of this process's own
// module (GetModuleFileNameA).
// Arguments that hold an option of the unattended scan (IsUnattendedArguments) are that scan's:
// its options are written with "/", and a "-" in their values (a folder such as "C:\scan-logs")
// is part of the value, so such a command line has no maintenance option at all.
MaintenanceAction ParseMaintenanceOption(const char* commandLine);

// The same with the module path given. The program path at the start of the command line is
// skipped whether it is quoted or not: unquoted, it runs up to the first blank after which the
// text read so far names the module (its full path, or its end after a backslash, with or without
// ".exe"), as CreateProcess finds a program in an unquoted path with blanks; when no such blank
// exists, or modulePath is NULL, up to the first blank.
MaintenanceAction ParseMaintenanceOption(const char* commandLine, const char* modulePath);

// The arguments after the program path, skipped as ParseMaintenanceOption skips it (modulePath
// NULL: this process's own module).
const char* ProgramArguments(const char* commandLine, const char* modulePath = NULL);

// Deletes the working files of the current directory and the "*.svb" backups in its "backup"
// folder (files only; sub-folders stay). The current directory is the same afterwards.
void DeleteWorkingFiles();

// When "~update.dll" exists and can be read, it replaces "sentrova.dll" - only when its
// signature file "~update.sig" verifies with a key the program trusts and its version is higher
// than the installed library's (update/pending_update.h). A pending library that is refused is
// deleted with its signature file, the old one stays, and the user is told why (caption "Update").
void InstallDownloadedReference();

// Creates the reference and customized cleaner components into g_pReference and g_pCleaner,
// showing the start-up error messages; FALSE when start-up must end.
BOOL CreateComponents();

// Creates the reference component alone into g_pReference, showing nothing: for the unattended
// scan, which reports a failure itself. The result of the creation.
HRESULT CreateReferenceComponent();

// Releases the components, the reference component first.
void ReleaseComponents();
