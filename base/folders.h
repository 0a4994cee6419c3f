#pragma once
// Working folders under the current directory that several subsystems keep files in.

#include <windows.h>

// The folder of settings backups, the saved provider catalogue and the cleaners' saved copies,
// relative to the current directory.
extern const char kBackupFolder[];   // "backup"

// Makes sure `path` (one level: its parent must exist) is a folder. TRUE when it is one
// afterwards; FALSE when it cannot be made or a file of that name is in the way.
BOOL EnsureFolder(const char* path);

// EnsureFolder for the "backup" folder under the current directory. A fresh installation has
// none; whoever writes into it calls this first.
BOOL EnsureBackupFolder();
