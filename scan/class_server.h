#pragma once
// The server of a registered COM class: the default value of
// HKEY_CLASSES_ROOT "CLSID\<class id>\InprocServer32" (or "LocalServer32").

#include <windows.h>

class CRegKey;

enum
{
    // Room for "CLSID\<class id>\LocalServer32" with any class id a key name can hold (255).
    CLASS_KEY_PATH_SIZE = 324,
    // A server path of up to 260 bytes is read; its buffer holds one byte more for the terminator.
    CLASS_SERVER_LIMIT = 260,
    CLASS_SERVER_SIZE = CLASS_SERVER_LIMIT + 1
};

extern const char kInprocServerKey[];   // "InprocServer32"
extern const char kLocalServerKey[];    // "LocalServer32"

// Opens HKEY_CLASSES_ROOT "CLSID\<classId>\<serverKey>" for reading. A class id too long for the
// key path is not cut (a cut path could open another class's key): ERROR_FILE_NOT_FOUND.
LONG OpenClassServerKey(CRegKey& key, const char* classId, const char* serverKey);

// Reads the server path as text whatever its type (CRegKey::QueryText): at most size - 1 bytes,
// never cut (longer data leaves path empty). With expand, a REG_EXPAND_SZ path has its environment
// strings expanded, within the same buffer. path is zero-filled first. Returns TRUE when the
// server key opened, FALSE when it is missing or the class id does not fit into the key path.
BOOL ReadClassServer(const char* classId, const char* serverKey, char* path, DWORD size, BOOL expand = FALSE);
