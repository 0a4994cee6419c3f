/*
 * Builds the HKEY_CLASSES_ROOT key path of a class's server and reads its default value as text,
 * optionally expanding environment strings.
 */
#include "scan/class_server.h"

#include <string.h>

#include "base/regutil.h"
#include "base/textout.h"

const char kInprocServerKey[] = "InprocServer32";
const char kLocalServerKey[] = "LocalServer32";

LONG OpenClassServerKey(CRegKey& key, const char* classId, const char* serverKey)
{
    static const char kClassRoot[] = "CLSID\\";
    char keyPath[CLASS_KEY_PATH_SIZE];
    // Example: a 38-character class id with LocalServer32 needs 6 + 38 + 1 + 13 = 58 bytes plus
    // the terminator; a path that would not fit is refused rather than cut.
    if (sizeof(kClassRoot) - 1 + strlen(classId) + 1 + strlen(serverKey) >= sizeof(keyPath))
        return ERROR_FILE_NOT_FOUND;
    FormatText(keyPath, sizeof(keyPath), "%s%s\\%s", kClassRoot, classId, serverKey);
    return key.Open(HKEY_CLASSES_ROOT, keyPath);
}

BOOL ReadClassServer(const char* classId, const char* serverKey, char* path, DWORD size, BOOL expand)
{
    memset(path, 0, size);
    CRegKey server;
    if (OpenClassServerKey(server, classId, serverKey) != ERROR_SUCCESS)
        return FALSE;
    DWORD type = 0;
    if (server.QueryText(NULL, path, size, &type) == ERROR_SUCCESS && expand && type == REG_EXPAND_SZ)
        ExpandInPlace(path, size);
    return TRUE;
}
