// Benchmarks of the hosts and ActiveX scanners against the least work their input needs:
// reading a 200,000-line hosts file once in 64 KiB blocks, and one enumeration of the class ids.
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
    HOSTS_RUNS = 5,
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

class CBlockWriter
{
public:
    explicit CBlockWriter(const char* path)
        : m_file(CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL)), m_used(0)
    {
    }
    ~CBlockWriter() { Flush(); }
    void Append(const char* text)
    {
        size_t length = strlen(text);
        if (m_used + length > sizeof(m_block))
            Flush();
        memcpy(m_block + m_used, text, length);
        m_used += length;
    }
    void Flush()
    {
        DWORD written = 0;
        if (m_used)
            WriteFile(m_file, m_block, static_cast<DWORD>(m_used), &written, NULL);
        m_used = 0;
    }

private:
    CHandle m_file;
    char m_block[BLOCK_SIZE];
    size_t m_used;
};

// A block list of the usual kind: a comment header, then one name per line, every one sent to
// an address that is not the loop-back one, with a comment or a blank line now and then.
void GenerateHostsFile(const char* path)
{
    CBlockWriter* writer = new CBlockWriter(path);
    writer->Append("# Generated block list\r\n#\r\n127.0.0.1 localhost\r\n");
    char line[128];
    for (int i = 3; i < HOSTS_LINES; ++i)
    {
        if (i % 1000 == 0)
            wsprintfA(line, "# section %d\r\n", i / 1000);
        else if (i % 1000 == 500)
            lstrcpyA(line, "\r\n");
        else
            wsprintfA(line, "0.0.0.0 ad%d.tracker%d.example.com\r\n", i, i % 97);
        writer->Append(line);
    }
    delete writer;
}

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
    GenerateHostsFile(hostsPath);

    // Both read from the file cache; the best of several runs shows the code, not the machine's
    // other work.
    long lines = CountLinesInBlocks(hostsPath);
    double baseline = 1e9;
    double scan = 1e9;
    for (int run = 0; run < HOSTS_RUNS; ++run)
    {
        CStopwatch watch;
        CountLinesInBlocks(hostsPath);
        baseline = Least(baseline, watch.Seconds());

        CHandle log(CreateLog(logPath));
        watch.Restart();
        ScanHostsFileAt(log, hostsPath);
        scan = Least(scan, watch.Seconds());
    }
    ReportBench("hosts: read in 64 KiB blocks", baseline, lines);
    ReportBench("hosts: ScanHostsFile", scan, lines, baseline);
    DeleteFileA("hosts.tmp");
}

namespace
{
// Classes registered for the benchmark, all below one prefix so that they can be removed.
void ClassIdOf(int i, char* out)
{
    wsprintfA(out, "{E7F%05d-0000-4000-8000-00000000BE00}", i);
}

void RegisterClasses(const char* folder)
{
    CRegKey classes;
    classes.Open(HKEY_CLASSES_ROOT, "CLSID", KEY_ALL_ACCESS);
    int spacing = CLASS_COUNT / CONTROL_COUNT;
    for (int i = 0; i < CLASS_COUNT; ++i)
    {
        char classId[64];
        ClassIdOf(i, classId);
        char keyPath[128];
        wsprintfA(keyPath, "%s\\InprocServer32", classId);
        char server[MAX_PATH];
        // The controls are spread over the whole list, the last one near its end.
        if (i % spacing == spacing - 1)
            wsprintfA(server, "%s\\Control%d.ocx", folder, i / spacing);
        else
            wsprintfA(server, "C:\\Program Files\\Vendor%d\\component%d.dll", i % 50, i);
        CRegKey key;
        if (key.Create(classes, keyPath) == ERROR_SUCCESS)
            key.SetString(NULL, server);
    }
}

void UnregisterClasses()
{
    for (int i = 0; i < CLASS_COUNT; ++i)
    {
        char keyPath[128];
        char classId[64];
        ClassIdOf(i, classId);
        wsprintfA(keyPath, "CLSID\\%s", classId);
        SHDeleteKeyA(HKEY_CLASSES_ROOT, keyPath);
    }
}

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
    RegisterClasses(scratch.Path());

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

    UnregisterClasses();
    DeleteFileA("bench-activex.log");
    DeleteFileA("activex.tmp");
}
