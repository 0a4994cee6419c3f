#pragma once
// The system's own words for an error code, for messages to administrators and developers.

#include <windows.h>
#include <stddef.h>

// The system's message for code without its line end and final full stop ("Access is denied"),
// or "error N" when the system has none. out is always terminated.
void DescribeSystemError(DWORD code, char* out, size_t size);
