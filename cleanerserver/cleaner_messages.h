#pragma once
// Texts the component shows through the progress function.

#include <windows.h>

#include <string>

// The system's sentence for an error code ("Access is denied."), without its line end; "error N"
// when the system has none.
std::string SystemErrorText(DWORD error);
