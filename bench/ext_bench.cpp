// Benchmarks of the hosts and ActiveX scanners against the least work their input needs:
// reading a 200,000-line hosts file once in 64 KiB blocks and writing as many bytes as the scan
// writes, also in 64 KiB blocks; and one enumeration of the class ids.
#include "bench/bench.h"

#include <windows.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "base/handles.h"
#include "base/lineio.h"
#include "base/regutil.h"
#include "scan/activex_scanner.h"
#include "scan/hosts_scanner.h"

namespace
{
enum
{
    HOSTS_LINES = 200000,
    BLOCK_SIZE = 64 * 1024,
    CLASS_COUNT = 10000,
    CONTROL_COUNT = 100,
    HOSTS_RUNS = 40,
    ACTIVEX_RUNS = 9
};

double Least(double a, double b)
{
    return a < b ? a : b;
}

// A scratch folder under %TEMP%, removed with its files at the end.
class CScratchFolder
{
public:
    explicit CScratchFolder(const char* name)
    {
        char temp[MAX_PATH] = {0};
        GetTempPathA(sizeof(temp), temp);
        wsprintfA(m_path, "%s%s-%lu", temp, name, GetCurrentProcessId());
        CreateDirectoryA(m_path, NULL);
    }
    ~CScratchFolder()
    {
        char pattern[MAX_PATH];
        wsprintfA(pattern, "%s\\*", m_path);
        WIN32_FIND_DATAA found;
        CFindHandle find;
        for (bool more = find.First(pattern, &found); more; more = find.Next(&found))
        {
            char file[MAX_PATH];
            wsprintfA(file, "%s\\%s", m_path, found.cFileName);
            DeleteFileA(file);
        }
        find.Close();
        RemoveDirectoryA(m_path);
    }
    const char* Path() const { return m_path; }

private:
    char m_path[MAX_PATH];
};

long CountLinesInBlocks(const char* path)
{
    CHandle file(CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    CHeapBlock block(BLOCK_SIZE);
    long lines = 0;
    DWORD got = 0;
    while (ReadFile(file, block.Get(), BLOCK_SIZE, &got, NULL) && got > 0)
    {
        const char* bytes = block.As<char>();
        for (DWORD i = 0; i < got; ++i)
            lines += bytes[i] == '\n';
    }
    return lines;
}

DWORD FileBytes(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExA(path, GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
}

// Writes bytes filler bytes in 64 KiB blocks.
void WriteInBlocks(HANDLE file, const CHeapBlock& block, DWORD bytes)
{
    while (bytes > 0)
    {
        DWORD piece = bytes < static_cast<DWORD>(BLOCK_SIZE) ? bytes : static_cast<DWORD>(BLOCK_SIZE);
        DWORD written = 0;
        WriteFile(file, block.Get(), piece, &written, NULL);
        bytes -= piece;
    }
}

// The least a scan must do: read the hosts file in blocks and write as many bytes as the scan
// writes, in blocks: to an open log, and to a result file it creates, as the scan does.
long ReadAndWriteInBlocks(const char* hostsPath, HANDLE log, DWORD logBytes, const char* resultPath,
                          DWORD resultBytes)
{
    long lines = CountLinesInBlocks(hostsPath);
    CHeapBlock block(BLOCK_SIZE);
    memset(block.Get(), 'x', BLOCK_SIZE);
    WriteInBlocks(log, block, logBytes);
    CHandle result(CreateFileA(resultPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    WriteInBlocks(result, block, resultBytes);
    return lines;
}

HANDLE CreateLog(const char* path)
{
    return CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}
}

// The scanner reads a generated copy, never the prefix's own hosts file.
SENTROVA_BENCH(ExtHostsScanner200kLines)
{
    CScratchFolder scratch("sentrova-bench-hosts");
    char hostsPath[MAX_PATH];
    wsprintfA(hostsPath, "%s\\hosts", scratch.Path());
    char logPath[MAX_PATH];
    wsprintfA(logPath, "%s\\bench.log", scratch.Path());
    char copyLogPath[MAX_PATH];
    wsprintfA(copyLogPath, "%s\\blocks.log", scratch.Path());
    char copyResultPath[MAX_PATH];
    wsprintfA(copyResultPath, "%s\\blocks.tmp", scratch.Path());
    {
        const std::string hosts = BenchHostsText(HOSTS_LINES);
        CHandle file(CreateFileA(hostsPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        DWORD written = 0;
        WriteFile(file, hosts.data(), static_cast<DWORD>(hosts.size()), &written, NULL);
    }

    // One scan first: how many bytes it writes to the log and to "hosts.tmp".
    {
        CHandle log(CreateLog(logPath));
        ScanHostsFileAt(log, hostsPath);
    }
    const DWORD logBytes = FileBytes(logPath);
    const DWORD resultBytes = FileBytes("hosts.tmp");

    // All read from the file cache; the best of several runs shows the code, not the machine's
    // other work. Both write to a log opened beforehand and to a result file they create where
    // none is, so that neither pays for cutting the previous run's files.
    long lines = CountLinesInBlocks(hostsPath);
    double reading = 1e9;
    double copying = 1e9;
    double scan = 1e9;
    for (int run = 0; run < HOSTS_RUNS; ++run)
    {
        CStopwatch watch;
        CountLinesInBlocks(hostsPath);
        reading = Least(reading, watch.Seconds());

        {
            CHandle log(CreateLog(copyLogPath));
            DeleteFileA(copyResultPath);
            watch.Restart();
            ReadAndWriteInBlocks(hostsPath, log, logBytes, copyResultPath, resultBytes);
            copying = Least(copying, watch.Seconds());
        }

        CHandle log(CreateLog(logPath));
        DeleteFileA("hosts.tmp");
        watch.Restart();
        ScanHostsFileAt(log, hostsPath);
        scan = Least(scan, watch.Seconds());
    }
    printf("hosts: %lu bytes read, %lu bytes written (log %lu, result %lu)\n", FileBytes(hostsPath),
           static_cast<unsigned long>(logBytes + resultBytes), static_cast<unsigned long>(logBytes),
           static_cast<unsigned long>(resultBytes));
    ReportBench("hosts: read in 64 KiB blocks", reading, lines);
    ReportBench("hosts: read + write in 64 KiB blocks", copying, lines);
    ReportBench("hosts: ScanHostsFile", scan, lines, copying);
    DeleteFileA("hosts.tmp");
}

namespace
{
// The benchmark's classes, all below one prefix so that they can be removed.
const char kClassIdFormat[] = "{E7F%05d-0000-4000-8000-00000000BE00}";

long EnumerateClassIds()
{
    CRegKey classes;
    classes.Open(HKEY_CLASSES_ROOT, "CLSID");
    char name[100];
    long count = 0;
    while (classes.EnumKey(count, name, sizeof(name)) == ERROR_SUCCESS)
        ++count;
    return count;
}

// What one control of the folder costs when every control walks the classes on its own.
long EnumerateClassServers()
{
    CRegKey classes;
    classes.Open(HKEY_CLASSES_ROOT, "CLSID");
    char name[100];
    long count = 0;
    while (classes.EnumKey(count, name, sizeof(name)) == ERROR_SUCCESS)
    {
        ++count;
        char keyPath[160];
        wsprintfA(keyPath, "%s\\InprocServer32", name);
        CRegKey server;
        char path[MAX_PATH + 1];   // what the scanner reads: a server path of up to 260 bytes
        if (server.Open(classes, keyPath) == ERROR_SUCCESS)
            server.QueryText(NULL, path, sizeof(path));
    }
    return count;
}

// Puts the "ActiveXCache" value back as it was.
class CSavedCacheValue
{
public:
    CSavedCacheValue() : m_existed(FALSE)
    {
        m_existed = ReadRegString(HKEY_LOCAL_MACHINE, kInternetSettingsKey, kActiveXCacheValue, m_value, sizeof(m_value));
    }
    ~CSavedCacheValue()
    {
        CRegKey settings;
        if (settings.Open(HKEY_LOCAL_MACHINE, kInternetSettingsKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
            return;
        if (m_existed)
            settings.SetString(kActiveXCacheValue, m_value);
        else
            settings.DeleteValue(kActiveXCacheValue);
    }
    void Set(const char* folder)
    {
        CRegKey settings;
        if (settings.Create(HKEY_LOCAL_MACHINE, kInternetSettingsKey) == ERROR_SUCCESS)
            settings.SetString(kActiveXCacheValue, folder);
    }

private:
    BOOL m_existed;
    char m_value[MAX_PATH];
};
}

SENTROVA_BENCH(ExtActiveXScanner100Controls10kClasses)
{
    CScratchFolder scratch("sentrova-bench-activex");
    for (int i = 0; i < CONTROL_COUNT; ++i)
    {
        char file[MAX_PATH];
        wsprintfA(file, "%s\\Control%d.ocx", scratch.Path(), i);
        CHandle control(CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    }
    CSavedCacheValue cache;
    cache.Set(scratch.Path());
    RegisterBenchClasses(kClassIdFormat, scratch.Path(), CLASS_COUNT, CONTROL_COUNT);

    // All runs read a registry that has been walked once; the best of several runs counts.
    long classCount = EnumerateClassIds();
    double enumeration = 1e9;
    double serverPass = 1e9;
    double scan = 1e9;
    int flagged = 0;
    for (int run = 0; run < ACTIVEX_RUNS; ++run)
    {
        CStopwatch watch;
        EnumerateClassIds();
        enumeration = Least(enumeration, watch.Seconds());

        watch.Restart();
        EnumerateClassServers();
        serverPass = Least(serverPass, watch.Seconds());

        CHandle log(CreateLog("bench-activex.log"));
        watch.Restart();
        flagged = ScanActiveX(log);
        scan = Least(scan, watch.Seconds());
    }
    ReportBench("activex: enumerate class ids", enumeration, classCount);
    ReportBench("activex: one pass reading servers", serverPass, classCount, enumeration);
    ReportBench("activex: ScanActiveX, 100 controls", scan, classCount, enumeration);
    CHandle results(CreateFileA("activex.tmp", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    long findings = 0;
    CLineReader reader(results);
    char line[1024];
    for (int length = 0; reader.Next(line, sizeof(line) - 1, &length);)
        ++findings;
    results.Close();
    printf("%-40s %.2fx one pass reading servers; %ld controls found, %d flagged\n", "activex: ScanActiveX",
           scan / serverPass, findings, flagged);

    UnregisterBenchClasses(kClassIdFormat, CLASS_COUNT);
    DeleteFileA("bench-activex.log");
    DeleteFileA("activex.tmp");
}
