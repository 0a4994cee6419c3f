// Benchmarks of the four system scanners on a prefix seeded with many processes (each holding
// two sockets) and services (some of them running). Helper programs come from the build's bin
// folder: sys_sockets.exe, sys_service.exe, sys_runscan.exe and sys_netapi.dll (built with the tests).
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "base/handles.h"
#include "base/regutil.h"
#include "bench/bench.h"
#include "reference/IReference.h"
#include "scan/lsp_scanner.h"
#include "scan/process_enum.h"
#include "scan/process_scanner.h"
#include "scan/share_scanner.h"
#include "scan/socket_scanner.h"

namespace
{
// Each scan, walk and share-program run below is repeated this many times, and the mean is
// reported.
const int kSeedProcesses = 40;
const int kSeedServices = 120;
const int kRunningServices = 8;
const int kRepeats = 5;

// Counts newline bytes, so a last line without '\n' is not counted; a file that cannot be opened
// gives 0.
int CountLines(const char* fileName)
{
    CHandle file(CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    if (!file.IsValid())
        return 0;
    int lines = 0;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &got, NULL) && got > 0)
    {
        for (DWORD i = 0; i < got; ++i)
            lines += chunk[i] == '\n';
    }
    return lines;
}

// Runs scan kRepeats times with a scratch log; returns the mean seconds per run.
double TimeScan(int (*scan)(HANDLE))
{
    // The log is recreated and truncated before each repeat, but only the scan itself is inside
    // the stopwatch; the scan's return value is ignored.
    double total = 0;
    for (int i = 0; i < kRepeats; ++i)
    {
        CHandle log(CreateFileA("bench.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        CStopwatch watch;
        scan(log);
        total += watch.Seconds();
    }
    return total / kRepeats;
}

int ScanEveryValue(HANDLE log)
{
    // Adapts the two-argument socket scan to the one-argument signature TimeScan takes, trying
    // every handle value instead of the listed handles.
    return ScanSocketPortsFrom(log, SocketHandleSource::EveryValue);
}

// The socket scan's process walk without its handle loop: the same enumerator, names and
// process openings. Returns the processes walked.
int WalkProcessesOnly()
{
    CProcessEnumerator enumerator;
    // Psapi is fixed so that the walk uses the same enumeration method on every run.
    enumerator.SelectMethod(EnumMethod::Psapi);
    CProcessEntry entry;
    int walked = 0;
    for (BOOL more = enumerator.FirstProcess(&entry); more; more = enumerator.NextProcess(&entry))
    {
        // The handle is closed at the end of each iteration, and a process that fails to open is
        // still counted.
        CHandle process(OpenProcess(PROCESS_DUP_HANDLE, TRUE, entry.ProcessId()));
        ++walked;
    }
    return walked;
}

// The share scanner over the stand-in netapi32.dll (tests/helpers/sys_netapi_dll.cpp): a copy of
// sys_runscan.exe beside it, with Wine preferring that library for the copy only. Each run is a
// process of its own; the baseline is the same copy over an empty share list.
double TimeShareCopy(const std::string& program, const char* answer)
{
    // Set in this process's environment for the whole loop and removed afterwards, so the variable
    // does not outlast these runs.
    SetEnvironmentVariableA("SYS_NETAPI_CASE", answer);
    std::string commandLine = "\"" + program + "\" share";
    double total = 0;
    for (int i = 0; i < kRepeats; ++i)
    {
        CStopwatch watch;
        // The stopwatch starts before process creation, so each sample includes process start-up,
        // the scan and process exit, waited on for up to 60 seconds.
        HANDLE process = StartBenchProcess(commandLine);
        if (!process)
            break;
        WaitForSingleObject(process, 60000);
        total += watch.Seconds();
        CloseHandle(process);
    }
    SetEnvironmentVariableA("SYS_NETAPI_CASE", NULL);
    return total / kRepeats;
}

bool TimeCannedShareScans(int shares, double* cannedSeconds, double* emptySeconds)
{
    // The same name is used for the copied program and for its per-application registry key, so
    // the two must match.
    const char kCopy[] = "share_bench_standin.exe";
    std::string folder = BenchBinDir() + "\\share-bench";
    CreateDirectoryA(folder.c_str(), NULL);
    std::string program = folder + "\\" + kCopy;
    if (!CopyFileA((BenchBinDir() + "\\sys_runscan.exe").c_str(), program.c_str(), FALSE) ||
        !CopyFileA((BenchBinDir() + "\\sys_netapi.dll").c_str(), (folder + "\\netapi32.dll").c_str(), FALSE))
        return false;
    // A per-application key under AppDefaults limits the "native" netapi32 preference to this
    // copy, leaving other programs on the usual library.
    std::string overrideKey = std::string("Software\\Wine\\AppDefaults\\") + kCopy;
    CRegKey overrides;
    if (overrides.Create(HKEY_CURRENT_USER, (overrideKey + "\\DllOverrides").c_str()) != ERROR_SUCCESS ||
        overrides.SetString("netapi32", "native") != ERROR_SUCCESS)
        return false;
    // Closed before any run, so the key is no longer held open by this process while the copy
    // starts.
    overrides.Close();
    char many[32];
    // For 2000 shares the case string becomes "many:2000".
    snprintf(many, sizeof(many), "many:%d", shares);
    *cannedSeconds = TimeShareCopy(program, many);
    *emptySeconds = TimeShareCopy(program, "empty");
    // Cleanup happens only on the success path; an early false return leaves the copies and folder
    // in place.
    DeleteRegTree(HKEY_CURRENT_USER, overrideKey.c_str());
    DeleteFileA(program.c_str());
    DeleteFileA((folder + "\\netapi32.dll").c_str());
    RemoveDirectoryA(folder.c_str());
    return true;
}

// The count returned through processes is from the last repeat, not an average.
double TimeWalk(int* processes)
{
    double total = 0;
    for (int i = 0; i < kRepeats; ++i)
    {
        CStopwatch watch;
        *processes = WalkProcessesOnly();
        total += watch.Seconds();
    }
    return total / kRepeats;
}
}

SENTROVA_BENCH(SystemScanners)
{
    // Stops before seeding or starting Winsock when a helper is missing, so nothing needs to be
    // undone.
    if (!BenchFileExists(BenchBinDir() + "\\sys_sockets.exe") || !BenchFileExists(BenchBinDir() + "\\sys_service.exe"))
    {
        printf("SystemScanners: helper programs missing (build the tests first)\n");
        return;
    }
    WSADATA data;
    // Paired with the WSACleanup at the end.
    WSAStartup(MAKEWORD(2, 2), &data);
    CBenchReference reference;
    printf("SystemScanners: seeding %d processes with 2 sockets each, %d services (%d running); reference component %s\n",
           kSeedProcesses, kSeedServices, kRunningServices, g_pReference ? "loaded" : "not available");
    fflush(stdout);
    CBenchSystem seed;
    seed.StartSocketHolders(kSeedProcesses);
    seed.CreateServices("SentrovaBenchService%03d", "Sentrova Benchmark Service %03d", kSeedServices, kRunningServices);

    double processSeconds = TimeScan(ScanProcessesAndServices);
    // The counts are read from files the scan left in the current directory after its last repeat.
    int processes = CountLines("process.tmp");
    int services = CountLines("service.tmp");
    ReportBench("ScanProcessesAndServices", processSeconds, processes + services);

    int walked = 0;
    double walkSeconds = TimeWalk(&walked);
    // The walk time is later passed as the baseline for both socket scans, so their reports
    // compare against the process walk alone.
    ReportBench("process walk without handle loop", walkSeconds, walked);
    double socketSeconds = TimeScan(ScanSocketPorts);
    int sockets = CountLines("socket.tmp");
    ReportBench("ScanSocketPorts (processes)", socketSeconds, walked, walkSeconds);
    double everySeconds = TimeScan(ScanEveryValue);
    ReportBench("ScanSocketPorts every value (processes)", everySeconds, walked, walkSeconds);
    // Guards the per-process divisions against zero processes walked.
    if (walked > 0)
        printf("  per process: walk %.3f ms, socket scan %.3f ms (listed handles), %.3f ms (all %d values); %d sockets\n",
               1000 * walkSeconds / walked, 1000 * socketSeconds / walked, 1000 * everySeconds / walked,
               (SOCKET_HANDLE_VALUE_END - FIRST_SOCKET_HANDLE_VALUE) / SOCKET_HANDLE_VALUE_STEP, sockets);

    double shareSeconds = TimeScan(ScanSharedResources);
    ReportBench("ScanSharedResources (system)", shareSeconds, CountLines("sharedresource.tmp"));
    double cannedSeconds = 0;
    double emptySeconds = 0;
    // Skipped when the program or DLL cannot be copied or the override cannot be written; the
    // empty-list run is the baseline.
    if (TimeCannedShareScans(2000, &cannedSeconds, &emptySeconds))
        ReportBench("ScanSharedResources (2000 canned, own process)", cannedSeconds, 2000, emptySeconds);

    double lspSeconds = TimeScan(ScanLayeredProviders);
    ReportBench("ScanLayeredProviders", lspSeconds, CountLines("lsp.tmp"));
    WSACleanup();
}
