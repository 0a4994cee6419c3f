#pragma once
// Step 16 of a run: the open commands of the file type classes (HKEY_CLASSES_ROOT subkeys whose
// names end in "file", such as exefile), judged by the reference component ("fa.tmp", log
// section "All File Associations"; only hijacked types are logged).

#include <windows.h>

// Always returns 0.
int ScanFileAssociations(HANDLE hLog);
