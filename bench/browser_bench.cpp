// Benchmarks of the auto-run and URL prefix scanners on keys holding thousands of values, each
// against a bare enumeration of the same keys measured in the same run. The seeded values are
// removed again at the end.
#include <windows.h>
#include <objbase.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "base/regutil.h"
#include "app/scanner.h"
#include "bench/bench.h"
#include "reference/IReference.h"
#include "scan/autorun_scanner.h"
#include "scan/browser_common.h"
#include "scan/urlprefix_scanner.h"

namespace
{
const int kRepeats = 5;

// What every scan of those keys must at least do: open each key and read every value's name and
// data into buffers of the scanners' sizes.
long EnumerateBare(const BenchSeedKey* keys, size_t count)
{
    long items = 0;
    for (size_t k = 0; k < count; ++k)
    {
        HKEY key;
        if (RegOpenKeyExA(keys[k].root, keys[k].path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        for (DWORD index = 0;; ++index)
        {
            char name[LISTED_NAME_SIZE];
            BYTE data[LISTED_DATA_SIZE];
            DWORD nameLength = sizeof(name);
            DWORD dataSize = LISTED_DATA_LIMIT;
            if (RegEnumValueA(key, index, name, &nameLength, NULL, NULL, data, &dataSize) != ERROR_SUCCESS)
                break;
            ++items;
        }
        RegCloseKey(key);
    }
    return items;
}

long CountValues(const BenchSeedKey* keys, size_t count)
{
    long items = 0;
    for (size_t k = 0; k < count; ++k)
    {
        CRegKey key;
        DWORD values = 0;
        if (key.Open(keys[k].root, keys[k].path) == ERROR_SUCCESS &&
            RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, &values, NULL, NULL, NULL, NULL) == ERROR_SUCCESS)
            items += static_cast<long>(values);
    }
    return items;
}

double TimeScanner(ScanFunction scan)
{
    HANDLE log = CreateFileA("bench-overall.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    CStopwatch watch;
    scan(log);
    double seconds = watch.Seconds();
    if (log != INVALID_HANDLE_VALUE)
        CloseHandle(log);
    return seconds;
}

double TimeBare(const BenchSeedKey* keys, size_t count)
{
    CStopwatch watch;
    EnumerateBare(keys, count);
    return watch.Seconds();
}


// Best of several alternating runs of the scanner and of the bare enumeration.
void CompareWithBareEnumeration(const char* name, ScanFunction scan, const BenchSeedKey* keys, size_t count)
{
    CBenchValues seed(keys, count, "Bench Value ");
    CBenchReference reference;
    long items = CountValues(keys, count);
    double bare = 0;
    double scanner = 0;
    for (int i = 0; i < kRepeats; ++i)
    {
        double b = TimeBare(keys, count);
        double s = TimeScanner(scan);
        bare = (i == 0 || b < bare) ? b : bare;
        scanner = (i == 0 || s < scanner) ? s : scanner;
    }
    char label[128];
    wsprintfA(label, "%s: bare enumeration", name);
    ReportBench(label, bare, items);
    wsprintfA(label, "%s: scanner", name);
    ReportBench(label, scanner, items, bare);
}
}

SENTROVA_BENCH(AutoRunScannerOnLargeRunKeys)
{
    CompareWithBareEnumeration("ScanAutoRun, 5000 Run values", ScanAutoRun, kBenchRunKeys, ARRAYSIZE(kBenchRunKeys));
}

SENTROVA_BENCH(UrlPrefixScannerOnLargePrefixList)
{
    CompareWithBareEnumeration("ScanUrlPrefixes, 5000 prefixes", ScanUrlPrefixes, kBenchPrefixKeys, ARRAYSIZE(kBenchPrefixKeys));
}
