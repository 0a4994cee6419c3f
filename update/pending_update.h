#pragma once
// The pending reference library that an online update leaves for the next start: start-up
// installs it only when its signature still verifies and its version is higher than that of the
// library it would replace, before COM loads the library.

#include <windows.h>
#include <stddef.h>

#include "base/signature.h"

#define PENDING_UPDATE_FILE "~update.dll"
#define PENDING_SIGNATURE_FILE "~update.sig"
#define INSTALLED_LIBRARY_FILE "sentrova.dll"

enum { LIBRARY_VERSION_SIZE = 50, PENDING_REFUSAL_TEXT_SIZE = 400 };

enum PendingUpdateResult
{
    PENDING_NONE,                  // no readable "~update.dll": nothing done
    PENDING_INSTALLED,             // "sentrova.dll" replaced; the pending files are gone
    PENDING_REJECTED,              // signature missing or invalid, or not for "sentrova.dll"
    PENDING_NOT_NEWER,             // validly signed, but its version is not higher than the installed one's
    PENDING_VERSION_UNREADABLE,    // validly signed, but its own version cannot be read
    PENDING_INSTALLED_UNREADABLE   // the installed library's version cannot be read (or it is missing)
    // Every result but PENDING_NONE and PENDING_INSTALLED deletes both pending files and leaves
    // "sentrova.dll" unchanged.
};

// The versions compared, for the message: empty texts where a version could not be read.
struct PendingVersions
{
    char pending[LIBRARY_VERSION_SIZE];
    char installed[LIBRARY_VERSION_SIZE];
};

// The "FileVersion" text of the file's version resource (the language the resource lists first),
// when it is dotted numbers (update/version_text.h); FALSE otherwise (no file, no resource, no
// such text, another form). Read from the file on disk, never from a loaded library.
BOOL ReadLibraryVersion(const char* path, char* version, size_t size);

// In the current directory: when "~update.dll" exists and can be opened for reading, checks it
// against "~update.sig" with `keys`, then its version against that of "sentrova.dll", both read
// from the files; a library whose version cannot be read never counts as lower than anything.
// On success deletes "sentrova.dll" and renames "~update.dll" to it. `versions` (may be NULL)
// gets what was read.
PendingUpdateResult InstallPendingUpdate(const CTrustedKeys& keys, PendingVersions* versions = NULL);

// What the user is told of a pending library that was not installed (the window's "Update" box,
// the unattended scan's note): FALSE, and an empty text, for PENDING_NONE and PENDING_INSTALLED.
BOOL PendingRefusalText(PendingUpdateResult result, const PendingVersions& versions, char* text, size_t size);
