#pragma once
// Where an installed program keeps its working files. The start-menu shortcuts start Sentrova in
// its own folder, and the working files ("overall.log", the result files, "backup",
// "UserInfo.txt", a downloaded "~update.dll") live in the current directory. A standard user of
// an installation under Program Files may not write there: then the working folder is "Sentrova"
// in the user's application data folder instead. The components are still loaded from the
// program's folder, where they are registered; an online update, which leaves the new library in
// the working folder for the next start to swap in, is possible only when the two are the same.

#include <windows.h>
#include <stddef.h>

// Run first at start-up. When the current directory is the program's own folder and this user
// cannot create a file there, makes the per-user folder (created when missing) the current
// directory. A program started from any other folder keeps it. TRUE when it moved.
BOOL SelectWorkingFolder();

// TRUE after SelectWorkingFolder moved to the per-user folder.
BOOL WorkingFolderIsPerUser();

// A file that ships beside the program (the help file): its bare name while the working folder is
// the current directory as started, its full path beside Sentrova.exe after a move. Returns
// `name` or `buffer`.
const char* ShippedFile(const char* name, char* buffer, size_t size);

// Told instead of an online update while the working folder is the per-user one: this user cannot
// replace the library the program loads.
void ReportUpdateNeedsWriteAccess(HWND owner);
