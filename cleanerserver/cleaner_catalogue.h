#pragma once
// The cleaners in the folder "Cleaners" beside the component, each read and judged: only a
// cleaner that the makers signed, that was made for this installation and that is still within
// its validity period may run. The others are listed too, with a short mark in their display name
// ("Unsigned: bob"), so that the user sees them and learns at Run why they do not run.
//
// A cleaner "NAME.scl" comes with its detached signature "NAME.scl.sig" (base/signature.h),
// whose "File" attribute must name the cleaner. The signature covers every byte of the cleaner,
// and with them its identifier, name, installation and date.

#include <windows.h>

#include <string>
#include <vector>

#include "base/signature.h"
#include "cleanerserver/cleaner_file.h"

enum CleanerStatus
{
    CLEANER_READY,          // may run
    CLEANER_UNSIGNED,       // no signature file, or one that is not well formed
    CLEANER_ALTERED,        // the signature does not hold: changed bytes, another key, another file
    CLEANER_UNVERIFIED,     // this system cannot check signatures
    CLEANER_DAMAGED,        // signed, but cannot be read or is not a well-formed cleaner
    CLEANER_FOREIGN,        // made for another installation
    CLEANER_EXPIRED,        // made more than CLEANER_VALID_DAYS days ago
    CLEANER_NOT_YET_VALID,  // dated after today: the clock or the date is wrong
    CLEANER_DUPLICATE       // another ready cleaner has the same identifier
};

struct CCleanerEntry
{
    std::string fileName;                  // "bob.scl", without folder
    CleanerStatus status;
    std::string reason;                    // why it does not run: a sentence for the user
    LONG listId;                           // the identifier the program is given for it
    char displayName[CLEANER_NAME_SIZE];   // NUL-terminated, at most 14 characters
    CCleaner cleaner;                      // filled when the signature holds and it is well formed
};

// The folder "Cleaners" beside this component; FALSE when the module path cannot be read.
BOOL CleanersFolder(std::string* folder);

// Reads and judges every "*.scl" file of folder, sorted by file name without regard to case.
// A ready cleaner is listed under its own identifier; the others under -1, -2, ... (minus their
// place in the list), which no cleaner can carry, so they can be named at Run but never run.
std::vector<CCleanerEntry> ReadCleaners(const std::string& folder, const char* installationId,
                                        const CTrustedKeys& keys, CleanerDay today);

// Reads and judges one cleaner file of folder into *entry. A ready cleaner's actions come from the
// very bytes whose signature was checked, read once: the file cannot change in between.
void ReadCleaner(const std::string& folder, const std::string& fileName, const char* installationId,
                 const CTrustedKeys& keys, CleanerDay today, CCleanerEntry* entry);
