/*
 * Creates working folders, counting an existing folder as success and tracing the path and the
 * creation error when neither creating nor finding a folder works.
 */
#include "base/folders.h"

#include "base/trace.h"

const char kBackupFolder[] = "backup";

BOOL EnsureFolder(const char* path)
{
    if (CreateDirectoryA(path, NULL))
        return TRUE;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return TRUE;
    SV_TRACE("cannot make the folder %s (error %lu)", path, error);
    return FALSE;
}

BOOL EnsureBackupFolder()
{
    return EnsureFolder(kBackupFolder);
}
