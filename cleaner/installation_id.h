#pragma once
// The installation identifier: a GUID made once for this installation of Sentrova and kept, so
// that the makers can build a customized cleaner for this installation alone (the component
// refuses a cleaner made for another one). It is passed to the customized cleaner component
// with every question about the cleaners.
//
// Kept as the REG_SZ value "InstallationId" of HKEY_LOCAL_MACHINE\Software\Sentrova; a user who
// may not write there keeps one of his own under HKEY_CURRENT_USER\Software\Sentrova. Made with
// CoCreateGuid the first time it is asked for. User interface thread.

#include <windows.h>

enum { INSTALLATION_ID_SIZE = 39 };   // "{8C1E3B8E-5A0B-4C6F-9E2D-1F0A4B7C3D21}" and its NUL

// Fills id (INSTALLATION_ID_SIZE bytes) with the identifier, making and storing it when there is
// none yet (or the stored one is not a GUID). FALSE, with id empty, when none can be kept.
BOOL GetInstallationId(char* id, size_t size);
