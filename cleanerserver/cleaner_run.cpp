/*
 * Runs one cleaner chosen from the list shown earlier, after reading the Cleaners folder again to
 * confirm it. It refuses before any action if the file is gone, not ready, now a different
 * cleaner, or if the backup journal cannot be written. It then runs every action, counts the
 * results, and either reports the journal or discards it when nothing was saved.
 */
#include "cleanerserver/cleaner_run.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "cleanerserver/cleaner_actions.h"
#include "cleanerserver/cleaner_catalogue.h"
#include "repair/journal.h"

namespace
{
void Say(CleanerProgressFn progress, const std::string& text)
{
    if (progress)
        progress(text.c_str());
}

// Picks singular or plural: "1 action" or "3 actions".
std::string Count(int count, const char* one, const char* many)
{
    char text[48];
    snprintf(text, sizeof(text), "%d %s", count, count == 1 ? one : many);
    return text;
}
}

CRunCounts RunListedCleaner(const std::string& folder, LONG listId, const std::string& fileName,
                            const char* installationId, const CTrustedKeys& keys, CleanerDay today,
                            CleanerProgressFn progress)
{
    // ran stays false on every early return, and the counts stay zero.
    CRunCounts counts = {0, 0, false};
    std::vector<CCleanerEntry> entries = ReadCleaners(folder, installationId, keys, today);
    const CCleanerEntry* entry = NULL;
    for (const CCleanerEntry& candidate : entries)
    {
        // With no file name the list identifier chooses. There is no break, so the last match
        // wins.
        if (fileName.empty() ? candidate.listId == listId : lstrcmpiA(candidate.fileName.c_str(), fileName.c_str()) == 0)
            entry = &candidate;
    }
    if (!entry)
    {
        Say(progress, "This cleaner is no longer in the Cleaners folder. Press \"Load Cust Cleaner\" to see the "
                      "cleaners there now.");
        return counts;
    }
    if (entry->status != CLEANER_READY)
    {
        Say(progress, "Cleaner \"" + entry->fileName + "\" was not run: " + entry->reason + " Nothing was changed.");
        return counts;
    }
    // The file name matched, but the folder now holds a different cleaner under it.
    if (entry->listId != listId)
    {
        Say(progress, "Cleaner \"" + entry->fileName + "\" was not run: it is another cleaner now than when the list "
                      "was loaded. Press \"Load Cust Cleaner\" again. Nothing was changed.");
        return counts;
    }
    const CCleaner& cleaner = entry->cleaner;
    if (!JournalReady())
    {
        Say(progress, std::string("Cleaner \"") + cleaner.name +
                          "\" was not run: the backup folder, where it saves what it removes, cannot be written. "
                          "Nothing was changed.");
        return counts;
    }
    counts.ran = true;
    int changesBefore = JournalChangeCount();
    Say(progress, std::string("Running cleaner \"") + cleaner.name + "\" (" +
                      Count(static_cast<int>(cleaner.actions.size()), "action", "actions") + ").");
    for (const CCleanerAction& action : cleaner.actions)
    {
        // Finding nothing to remove counts as success; an action refused by the guard counts as
        // failed.
        switch (RunCleanerAction(action, progress))
        {
        case ACTION_DONE:
        case ACTION_NOTHING_TO_DO:
            ++counts.succeeded;
            break;
        case ACTION_FAILED:
        case ACTION_REFUSED:
            ++counts.failed;
            break;
        }
    }
    // Only a journal that gained entries during this run is reported; otherwise an empty one is
    // discarded.
    if (JournalChangeCount() > changesBefore)
        Say(progress, std::string("What it removed is saved in \"") + CurrentJournalPath() +
                          "\", so that it can be put back.");
    else
        DiscardJournalIfEmpty();
    Say(progress, "Finished: " + Count(counts.succeeded, "action", "actions") + " succeeded, " +
                      Count(counts.failed, "action", "actions") + " failed.");
    return counts;
}
