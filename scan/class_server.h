#pragma once
// The server of a registered COM class: the default value of
// HKEY_CLASSES_ROOT "CLSID\<class id>\InprocServer32" (or "LocalServer32").

#include <windows.h>

class CRegKey;

// Room for "CLSID\<class id>\LocalServer32" with any class id a key name can hold (255).
enum { CLASS_KEY_PATH_SIZE = 324 };

extern const char kInprocServerKey[];   // "InprocServer32"
extern const char kLocalServerKey[];    // "LocalServer32"

// Opens HKEY_CLASSES_ROOT "CLSID\<classId>\<serverKey>" for reading. A class id too long for the
// key path is not cut (a cut path could open another class's key): ERROR_FILE_NOT_FOUND.
LONG OpenClassServerKey(CRegKey& key, const char* classId, const char* serverKey);

// Reads the server path as stored (cut never: a value longer than size - 1 bytes, or one that is
// not a string, leaves path empty). path is zero-filled first. Returns TRUE when the server key
// opened, FALSE when it is missing or its path does not fit into the key path buffer.
BOOL ReadClassServer(const char* classId, const char* serverKey, char* path, DWORD size);
