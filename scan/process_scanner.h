#pragma once
// Step 1 of a run: the running processes ("process.tmp") and the running Win32 services
// ("service.tmp"), each judged by the reference component, with the log sections
// "All Running Processes" and "All Running Services".

#include <windows.h>
#include <stddef.h>

enum
{
    SERVICE_PATH_SIZE = 260,          // binary path: up to 259 characters
    SERVICE_LIST_STEP = 18432,        // first enumeration buffer, and the margin of the second
    SERVICE_CONFIG_BUFFER = 8192
};

// Start type recorded for a running service whose configuration cannot be read.
const DWORD kUnknownStartType = static_cast<DWORD>(-1);

// Returns the number of flagged processes plus the services judged suspicious (flag 2).
int ScanProcessesAndServices(HANDLE hLog);

// Reads a service's binary path (cut to pathSize - 1 characters) and start type. FALSE when the
// service cannot be opened with full access or its configuration cannot be read; binaryPath and
// startType are then left as they were.
BOOL ReadServiceConfig(const char* serviceName, char* binaryPath, size_t pathSize, DWORD* startType);
