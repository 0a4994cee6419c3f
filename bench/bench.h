#pragma once
// A small benchmark runner: each bench/*.cpp registers named benchmarks that seed what they need,
// time the code and print their own figures (per-item rates, ratios against a baseline).

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

typedef void (*BenchFunction)();

struct BenchRegistration
{
    BenchRegistration(const char* name, BenchFunction fn);
};

#define SENTROVA_BENCH(name)                                                  \
    static void name();                                                       \
    static BenchRegistration name##_registration(#name, name);                \
    static void name()

// Wall-clock seconds from a monotonic counter.
class CStopwatch
{
public:
    CStopwatch() { QueryPerformanceFrequency(&m_frequency); Restart(); }
    void Restart() { QueryPerformanceCounter(&m_start); }
    double Seconds() const
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - m_start.QuadPart) / static_cast<double>(m_frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_frequency;
    LARGE_INTEGER m_start;
};

// The real reference component in g_pReference for the benchmark's life, as a run has it
// (verdicts cost what they cost in a scan). Says whether it could be loaded.
class CBenchReference
{
public:
    CBenchReference();
    ~CBenchReference();
    CBenchReference(const CBenchReference&) = delete;
    CBenchReference& operator=(const CBenchReference&) = delete;

private:
    bool m_com;
};

// Prints one result line: "name: seconds s, items items, rate items/s [, ratio x baseline]".
void ReportBench(const char* name, double seconds, long items, double baselineSeconds = 0.0);

// ---- What the benchmarks seed and start -------------------------------------------------------

// The benchmark program's folder: the build's bin folder, beside the test helper programs.
std::string BenchBinDir();
bool BenchFileExists(const std::string& path);

// Starts a program without a window (its standard output and error to `output` when given);
// the process handle, or NULL.
HANDLE StartBenchProcess(const std::string& commandLine, HANDLE output = INVALID_HANDLE_VALUE);

// Processes holding sockets and services of the tests' service program, ended, stopped and
// deleted when the object goes.
class CBenchSystem
{
public:
    CBenchSystem() {}
    ~CBenchSystem();
    CBenchSystem(const CBenchSystem&) = delete;
    CBenchSystem& operator=(const CBenchSystem&) = delete;

    // sys_sockets.exe processes, each with a TCP listener and a UDP socket; waits a moment for
    // the sockets.
    void StartSocketHolders(int count);
    // sys_service.exe services; the formats name the i-th one (name and display name), the
    // first `running` are started.
    void CreateServices(const char* nameFormat, const char* displayFormat, int count, int running);
    int Processes() const { return static_cast<int>(m_processes.size()); }

private:
    std::vector<HANDLE> m_processes;
    std::vector<std::string> m_services;
};

// A registry key seeded with `values` values; dataFormat is formatted with the value's number
// (twice).
struct BenchSeedKey
{
    HKEY root;
    const char* path;
    int values;
    const char* dataFormat;
};

// The large Run keys (5,000 values over three keys) and prefix list (5,000) the browser
// benchmarks scan.
extern const BenchSeedKey kBenchRunKeys[3];
extern const BenchSeedKey kBenchPrefixKeys[1];

// Values named namePrefix + a five-digit number in the keys, deleted again (not the keys) when
// the object goes.
class CBenchValues
{
public:
    CBenchValues(const BenchSeedKey* keys, size_t count, const char* namePrefix);
    ~CBenchValues();
    CBenchValues(const CBenchValues&) = delete;
    CBenchValues& operator=(const CBenchValues&) = delete;

private:
    void Each(bool set) const;

    const BenchSeedKey* m_keys;
    size_t m_count;
    std::string m_namePrefix;
};

// A block list of the usual kind, `lines` lines: a comment header, then one name per line, every
// one sent to an address that is not the loop-back one, with a comment or a blank line now and then.
std::string BenchHostsText(int lines);

// `classes` classes registered below HKCR\CLSID, named by idFormat (with the class's number) so
// that they can be removed; `controls` of them, spread over the whole list with the last one near
// its end, have their server in `folder` as ControlN.ocx (the files are the caller's), the others
// elsewhere.
void RegisterBenchClasses(const char* idFormat, const char* folder, int classes, int controls);
void UnregisterBenchClasses(const char* idFormat, int classes);
