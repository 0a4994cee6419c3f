// What the undo journal costs a repair: 5,000 Run values deleted one by one through the repair
// functions with the journal writing each before-image, against the same deletes with the journal
// off. Target: at most 1.5x. Each side is measured several times and the best run counts, as the
// machine may be busy with other work.
#include "bench/bench.h"

#include <windows.h>

#include <stdio.h>

#include <string>

#include "base/regutil.h"
#include "repair/journal.h"
#include "repair/repair.h"

namespace
{
const char kRunKey[] = "Software\\SentrovaBench\\Microsoft\\Windows\\CurrentVersion\\Run";
const int kValues = 5000;
const int kRuns = 5;

std::string ValueName(int index)
{
    char name[32];
    snprintf(name, sizeof(name), "BenchRun%05d", index);
    return name;
}

bool SeedRunValues()
{
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, kRunKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return false;
    for (int i = 0; i < kValues; ++i)
    {
        std::string data = "C:\\Program Files\\Bench\\program" + std::to_string(i) + ".exe /background";
        if (RegSetValueExA(key, ValueName(i).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

// Seconds for deleting every value one by one; -1 when a delete failed.
double DeleteAll()
{
    CStopwatch watch;
    for (int i = 0; i < kValues; ++i)
    {
        if (!RepairDeleteRegValue(HKEY_CURRENT_USER, kRunKey, ValueName(i).c_str()).Done())
            return -1.0;
    }
    return watch.Seconds();
}

double Measure(BOOL journal)
{
    if (!SeedRunValues())
        return -1.0;
    SetJournalEnabled(journal);
    double seconds = DeleteAll();
    SetJournalEnabled(TRUE);
    return seconds;
}

// The two sides take turns, so that a burst of other work on the machine weighs on both.
bool BestOfRuns(double* without, double* with)
{
    for (int run = 0; run < kRuns; ++run)
    {
        double plain = Measure(FALSE);
        double journaled = Measure(TRUE);
        if (plain < 0 || journaled < 0)
            return false;
        if (run == 0 || plain < *without)
            *without = plain;
        if (run == 0 || journaled < *with)
            *with = journaled;
    }
    return true;
}
}

SENTROVA_BENCH(UndoJournalRunValueDeletes)
{
    double without = 0.0;
    double with = 0.0;
    bool measured = BestOfRuns(&without, &with);
    DeleteRegTree(HKEY_CURRENT_USER, "Software\\SentrovaBench");
    if (!measured)
    {
        printf("UndoJournalRunValueDeletes: the Run values could not be seeded or deleted\n");
        return;
    }
    ReportBench("UndoJournalRunValueDeletes without journal", without, kValues);
    ReportBench("UndoJournalRunValueDeletes with journal", with, kValues, without);
    printf("UndoJournalRunValueDeletes: %.2fx (target at most 1.5x), journal %s\n", with / without,
           CurrentJournalPath());
}
