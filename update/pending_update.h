#pragma once
// The pending reference library that an online update leaves for the next start: start-up
// installs it only when its signature still verifies, before COM loads the library.

#include <windows.h>

#include "base/signature.h"

#define PENDING_UPDATE_FILE "~update.dll"
#define PENDING_SIGNATURE_FILE "~update.sig"
#define INSTALLED_LIBRARY_FILE "sentrova.dll"

enum PendingUpdateResult
{
    PENDING_NONE,         // no readable "~update.dll": nothing done
    PENDING_INSTALLED,    // "sentrova.dll" replaced; the pending files are gone
    PENDING_REJECTED      // signature missing or invalid, or not for "sentrova.dll": the pending
                          // files are deleted and "sentrova.dll" is unchanged
};

// In the current directory: when "~update.dll" exists and can be opened for reading, checks it
// against "~update.sig" with `keys`; on success deletes "sentrova.dll" and renames "~update.dll"
// to it (results ignored, as before signatures).
PendingUpdateResult InstallPendingUpdate(const CTrustedKeys& keys);
