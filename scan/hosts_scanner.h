#pragma once
// Step 13 of a run: the entries of the system's hosts file; every entry that does not map its
// name to "127.0.0.1" is marked as a redirection ("hosts.tmp", log section "Hosts File").

#include <windows.h>
#include <stddef.h>

#include "base/hosts_path.h"

enum
{
    HOSTS_PATH_SIZE = 260,
    HOSTS_LINE_SIZE = 512,
    HOSTS_ADDRESS_MAX = 15,
    HOSTS_NAME_MAX = 255
};

// Scans the system's hosts file. Always returns 0.
int ScanHostsFile(HANDLE hLog);

// The same scan of a hosts file at another place (a copy, or a file a benchmark generated).
int ScanHostsFileAt(HANDLE hLog, const char* hostsPath);
