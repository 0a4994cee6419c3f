#include "scan/class_server.h"

#include <string.h>

#include "app/regutil.h"
#include "app/textout.h"

const char kInprocServerKey[] = "InprocServer32";
const char kLocalServerKey[] = "LocalServer32";

BOOL ReadClassServer(const char* classId, const char* serverKey, char* path, DWORD size)
{
    memset(path, 0, size);
    // A class id that does not fit is not cut: a cut path could open another class's key.
    static const char kClassRoot[] = "CLSID\\";
    char keyPath[CLASS_KEY_PATH_SIZE];
    if (sizeof(kClassRoot) - 1 + strlen(classId) + 1 + strlen(serverKey) >= sizeof(keyPath))
        return FALSE;
    FormatText(keyPath, sizeof(keyPath), "%s%s\\%s", kClassRoot, classId, serverKey);
    CRegKey server;
    if (server.Open(HKEY_CLASSES_ROOT, keyPath) != ERROR_SUCCESS)
        return FALSE;
    server.QueryString(NULL, path, size);
    return TRUE;
}
