#pragma once
// Running one listed cleaner: it is read and judged again from its file (what was listed may
// have changed since), refused with a sentence when it may not run, and otherwise carried out
// action by action, each change saved first in the undo journal of the repair layer. Nothing is
// changed before the whole cleaner has been read and checked.

#include <windows.h>

#include "base/signature.h"
#include "cleaner/ICustomizedCleaner.h"
#include "cleanerserver/cleaner_file.h"

// Counts of one run, for callers that want more than the messages.
struct CRunCounts
{
    int succeeded;
    int failed;
    bool ran;   // the cleaner was allowed to run
};

// Runs the cleaner that was listed as listId from the file fileName of folder (an empty fileName:
// whichever file ReadCleaners lists as listId now). A file that no longer holds that cleaner is
// not run. Every message goes through progress (which may be NULL); the last one of a run says
// how many actions succeeded and failed.
CRunCounts RunListedCleaner(const std::string& folder, LONG listId, const std::string& fileName,
                            const char* installationId, const CTrustedKeys& keys, CleanerDay today,
                            CleanerProgressFn progress);
