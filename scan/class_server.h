#pragma once
// The server of a registered COM class: the default value of
// HKEY_CLASSES_ROOT "CLSID\<class id>\InprocServer32" (or "LocalServer32").

#include <windows.h>

enum { CLASS_KEY_PATH_SIZE = 260 };

extern const char kInprocServerKey[];   // "InprocServer32"
extern const char kLocalServerKey[];    // "LocalServer32"

// Reads the server path as stored (cut never: a value longer than size - 1 bytes, or one that is
// not a string, leaves path empty). path is zero-filled first. Returns TRUE when the server key
// opened, FALSE when it is missing or its path does not fit into the key path buffer.
BOOL ReadClassServer(const char* classId, const char* serverKey, char* path, DWORD size);
