#pragma once
// Where the system keeps its hosts file: the scanner reads it, the hosts editor and the cleaners
// rewrite it, and an undo puts it back there and nowhere else.

#include <windows.h>
#include <stddef.h>

// "<Windows>\hosts" on Windows 9x, "<Windows>\system32\drivers\etc\hosts" otherwise.
// FALSE when the path does not fit into size bytes.
BOOL GetHostsFilePath(char* path, size_t size);
