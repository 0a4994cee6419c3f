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

struct SeedKey
{
    HKEY root;
    const char* path;
    int values;
    const char* dataFormat;   // formatted with the value's number
};

const SeedKey kRunKeys[] = {
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 2000,
     "\"C:\\Program Files\\Bench Tools %05d\\agent.exe\" /background /profile=%d"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 2000,
     "C:\\WINDOWS\\system32\\benchsvc%05d.exe -start=%d"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 1000,
     "rundll32.exe C:\\bench\\setup%05d.dll,Install %d"},
};

const SeedKey kPrefixKeys[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes", 5000, "http%05d://%d/"},
};

const char kValuePrefix[] = "Bench Value ";

// Seeds values named "Bench Value N" into the keys and deletes them (not the keys) on destruction.
class SeededValues
{
public:
    SeededValues(const SeedKey* keys, size_t count) : m_keys(keys), m_count(count)
    {
        for (size_t k = 0; k < m_count; ++k)
        {
            CRegKey key;
            if (key.Create(m_keys[k].root, m_keys[k].path) != ERROR_SUCCESS)
                continue;
            for (int i = 0; i < m_keys[k].values; ++i)
            {
                char name[64];
                char data[256];
                wsprintfA(name, "%s%05d", kValuePrefix, i);
                wsprintfA(data, m_keys[k].dataFormat, i, i);
                key.SetString(name, data);
            }
        }
    }
    ~SeededValues()
    {
        for (size_t k = 0; k < m_count; ++k)
        {
            CRegKey key;
            if (key.Open(m_keys[k].root, m_keys[k].path, KEY_ALL_ACCESS) != ERROR_SUCCESS)
                continue;
            for (int i = 0; i < m_keys[k].values; ++i)
            {
                char name[64];
                wsprintfA(name, "%s%05d", kValuePrefix, i);
                key.DeleteValue(name);
            }
        }
    }

private:
    const SeedKey* m_keys;
    size_t m_count;
};

// What every scan of those keys must at least do: open each key and read every value's name and
// data into buffers of the scanners' sizes.
long EnumerateBare(const SeedKey* keys, size_t count)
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

long CountValues(const SeedKey* keys, size_t count)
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

double TimeBare(const SeedKey* keys, size_t count)
{
    CStopwatch watch;
    EnumerateBare(keys, count);
    return watch.Seconds();
}


// Best of several alternating runs of the scanner and of the bare enumeration.
void CompareWithBareEnumeration(const char* name, ScanFunction scan, const SeedKey* keys, size_t count)
{
    SeededValues seed(keys, count);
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
    CompareWithBareEnumeration("ScanAutoRun, 5000 Run values", ScanAutoRun, kRunKeys, ARRAYSIZE(kRunKeys));
}

SENTROVA_BENCH(UrlPrefixScannerOnLargePrefixList)
{
    CompareWithBareEnumeration("ScanUrlPrefixes, 5000 prefixes", ScanUrlPrefixes, kPrefixKeys, ARRAYSIZE(kPrefixKeys));
}
