// Benchmark of a whole unattended scan ("Sentrova.exe /scan", a process of its own) on the state the
// scanner benchmarks seed, all at once: 40 processes holding two sockets each and 120 services (8
// running), Run keys of 5,000 values and a prefix list of 5,000, a 200,000-line hosts file in the
// system's place, 100 ActiveX controls among 10,000 classes. Against it: the sum of the sixteen
// scanners' own times on the same state, measured in this process in the same run. What the
// whole run adds (process start, components, the driver, the log's notes, the JSON report) is
// the difference. Everything seeded is removed again at the end.
#include <winsock2.h>
#include <windows.h>
#include <shlwapi.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/own_keystroke.h"
#include "app/scan_driver.h"
#include "app/unattended_report.h"
#include "base/handles.h"
#include "base/regutil.h"
#include "bench/bench.h"
#include "scan/activex_scanner.h"
#include "scan/keylogger_scanner.h"

namespace
{
const int kProcesses = 40;
const int kServices = 120;
const int kRunningServices = 8;
const int kHostsLines = 200000;
const int kClasses = 10000;
const int kControls = 100;
const int kRounds = 5;

std::string CurrentDirectory()
{
    char path[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof(path), path);
    return path;
}

// The socket-holding processes and the services of the system benchmark.
class CSeededSystem
{
public:
    CSeededSystem()
    {
        m_system.StartSocketHolders(kProcesses);
        m_system.CreateServices("SentrovaUnattendedBench%03d", "Sentrova Unattended Benchmark %03d", kServices,
                                kRunningServices);
    }
    int Processes() const { return m_system.Processes(); }

private:
    CBenchSystem m_system;
};

// The large Run keys and prefix list of the browser benchmark.
class CSeededValues
{
public:
    CSeededValues()
        : m_run(kBenchRunKeys, ARRAYSIZE(kBenchRunKeys), "Unattended Bench "),
          m_prefixes(kBenchPrefixKeys, ARRAYSIZE(kBenchPrefixKeys), "Unattended Bench ")
    {
    }

private:
    CBenchValues m_run;
    CBenchValues m_prefixes;
};

// The system's hosts file replaced by a 200,000-line block list, put back at the end.
class CSeededHosts
{
public:
    CSeededHosts() : m_saved(false)
    {
        char windows[MAX_PATH] = {0};
        GetWindowsDirectoryA(windows, sizeof(windows));
        m_path = std::string(windows) + "\\system32\\drivers\\etc\\hosts";
        m_backup = m_path + ".sentrova-bench";
        m_saved = CopyFileA(m_path.c_str(), m_backup.c_str(), FALSE) != 0;
        CHandle file(CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        const std::string text = BenchHostsText(kHostsLines);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    }
    ~CSeededHosts()
    {
        if (m_saved)
            MoveFileExA(m_backup.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING);
        else
            DeleteFileA(m_path.c_str());
    }

private:
    std::string m_path;
    std::string m_backup;
    bool m_saved;
};

const char kClassIdFormat[] = "{E7F%05d-0000-4000-8000-00000000BE01}";

// 100 controls in a download folder of their own, registered among 10,000 classes.
class CSeededActiveX
{
public:
    CSeededActiveX() : m_hadCache(FALSE)
    {
        char temp[MAX_PATH] = {0};
        GetTempPathA(sizeof(temp), temp);
        wsprintfA(m_folder, "%ssentrova-unattended-bench-%lu", temp, GetCurrentProcessId());
        CreateDirectoryA(m_folder, NULL);
        memset(m_cache, 0, sizeof(m_cache));
        m_hadCache = ReadRegString(HKEY_LOCAL_MACHINE, kInternetSettingsKey, kActiveXCacheValue, m_cache, sizeof(m_cache));
        CRegKey settings;
        if (settings.Create(HKEY_LOCAL_MACHINE, kInternetSettingsKey) == ERROR_SUCCESS)
            settings.SetString(kActiveXCacheValue, m_folder);
        RegisterBenchClasses(kClassIdFormat, m_folder, kClasses, kControls);
        for (int i = 0; i < kControls; ++i)
        {
            char file[MAX_PATH];
            wsprintfA(file, "%s\\Control%d.ocx", m_folder, i);
            CHandle control(CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        }
    }
    ~CSeededActiveX()
    {
        UnregisterBenchClasses(kClassIdFormat, kClasses);
        CRegKey settings;
        if (settings.Open(HKEY_LOCAL_MACHINE, kInternetSettingsKey, KEY_ALL_ACCESS) == ERROR_SUCCESS)
        {
            if (m_hadCache)
                settings.SetString(kActiveXCacheValue, m_cache);
            else
                settings.DeleteValue(kActiveXCacheValue);
        }
        for (int i = 0; i < kControls; ++i)
        {
            char file[MAX_PATH];
            wsprintfA(file, "%s\\Control%d.ocx", m_folder, i);
            DeleteFileA(file);
        }
        RemoveDirectoryA(m_folder);
    }

private:
    char m_folder[MAX_PATH];
    char m_cache[MAX_PATH];
    BOOL m_hadCache;
};

// Each step's scanner on its own, in the run's order, with one log as a run has; the seconds of
// each step go to seconds[].
void TimeEachScanner(double* seconds)
{
    CHandle log(CreateFileA("bench-steps.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    for (int k = 0; k < CATEGORY_COUNT; ++k)
    {
        seconds[k] = 0;
        if (!g_scanSteps[k].scan)
            continue;
        CStopwatch watch;
        g_scanSteps[k].scan(log);
        seconds[k] = watch.Seconds();
    }
}

// The report alone, from the result files a whole run left in folder: what it adds to the scan.
double TimeReport(const std::string& folder, long* findings)
{
    std::string work = CurrentDirectory();
    SetCurrentDirectoryA(folder.c_str());
    ReportNotes notes;
    memset(&notes, 0, sizeof(notes));
    ReportHeader header;
    memset(&header, 0, sizeof(header));
    header.programVersion = "bench";
    header.referenceVersion = "bench";
    GetLocalTime(&header.scanTime);
    header.folder = folder.c_str();
    header.notes = &notes;
    ReportCounts counts;
    int exitCode = 0;
    CHandle file(CreateFileA("bench-report.json", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    CStopwatch watch;
    WriteUnattendedReport(file, header, NULL, &counts, &exitCode);
    double seconds = watch.Seconds();
    SetCurrentDirectoryA(work.c_str());
    *findings = counts.findings;
    return seconds;
}

// Where a whole run spends its time, from its console lines as they arrive: start-up until the
// first line, the steps until the last step's line, the report until the report's line, the end.
struct WholeRunTimes
{
    double total;
    double startUp;
    double steps;
    double report;
    double step[CATEGORY_COUNT];  // each step's share of the run, from one step line to the next
};

// The whole program, started as a script starts it, its output read from a pipe as it comes.
// FALSE when it did not start or did not end with 0 or 1.
bool TimeWholeRun(const std::string& folder, WholeRunTimes* times)
{
    memset(times, 0, sizeof(*times));
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE readEnd = NULL;
    HANDLE writeEnd = NULL;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    CStopwatch watch;
    HANDLE process = StartBenchProcess("\"" + BenchBinDir() + "\\Sentrova.exe\" /scan /out \"" + folder + "\"", writeEnd);
    CloseHandle(writeEnd);
    if (!process)
    {
        CloseHandle(readEnd);
        return false;
    }
    std::string pending;
    double firstLine = -1, lastStep = -1, reportLine = -1, previousLine = -1;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof(chunk), &got, NULL) && got > 0)
    {
        double now = watch.Seconds();
        pending.append(chunk, got);
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
        {
            std::string line = pending.substr(0, end);
            if (firstLine < 0)
                firstLine = now;
            int number = 0;
            if (sscanf(line.c_str(), "Step %d/", &number) == 1 && number >= 1 && number <= CATEGORY_COUNT)
            {
                times->step[number - 1] = now - (previousLine < 0 ? firstLine : previousLine);
                previousLine = now;
            }
            if (line.compare(0, 11, "Step 16/16 ") == 0)
                lastStep = now;
            if (line.compare(0, 7, "Report:") == 0)
                reportLine = now;
        }
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process, 600000);
    times->total = watch.Seconds();
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    times->startUp = firstLine;
    times->steps = lastStep - firstLine;
    times->report = reportLine - lastStep;
    return (code == 0 || code == 1) && firstLine >= 0 && lastStep >= 0 && reportLine >= 0;
}
}

SENTROVA_BENCH(UnattendedWholeRun)
{
    if (!BenchFileExists(BenchBinDir() + "\\sys_sockets.exe") || !BenchFileExists(BenchBinDir() + "\\sys_service.exe") ||
        !BenchFileExists(BenchBinDir() + "\\Sentrova.exe"))
    {
        printf("UnattendedWholeRun: Sentrova.exe or the helper programs are missing (build the tests first)\n");
        return;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    CBenchReference reference;
    printf("UnattendedWholeRun: seeding %d socket processes, %d services (%d running), 10,000 Run and prefix values, "
           "a %d-line hosts file, %d controls among %d classes\n",
           kProcesses, kServices, kRunningServices, kHostsLines, kControls, kClasses);
    fflush(stdout);
    CSeededSystem system;
    CSeededValues values;
    CSeededHosts hosts;
    CSeededActiveX activex;
    // The keystroke the unattended scan sends itself, here too: no box may wait for a person.
    PrepareOwnKeystroke();
    SetKeystrokeSource(SendOwnKeystroke);

    std::string work = CurrentDirectory();
    double bestSteps[CATEGORY_COUNT];
    double bestSum = 1e9;
    WholeRunTimes best;
    memset(&best, 0, sizeof(best));
    best.total = 1e9;
    for (int round = 0; round < kRounds; ++round)
    {
        double steps[CATEGORY_COUNT];
        TimeEachScanner(steps);
        double sum = 0;
        for (int k = 0; k < CATEGORY_COUNT; ++k)
            sum += steps[k];
        if (sum < bestSum)
        {
            bestSum = sum;
            memcpy(bestSteps, steps, sizeof(steps));
        }
        char folder[MAX_PATH];
        wsprintfA(folder, "%s\\unattended-%d", work.c_str(), round);
        WholeRunTimes times;
        if (TimeWholeRun(folder, &times) && times.total < best.total)
            best = times;
    }
    SetKeystrokeSource(NULL);
    long findings = 0;
    double report = TimeReport(work + "\\unattended-0", &findings);

    for (int k = 0; k < CATEGORY_COUNT; ++k)
    {
        if (g_scanSteps[k].scan || best.step[k] > 0.0005)
            printf("  step %2d %-45s %8.4f s  (in the whole run %8.4f s)\n", k + 1, g_scanSteps[k].statusText,
                   bestSteps[k], best.step[k]);
    }
    printf("  %d socket processes running; best whole run: start-up %.3f s, steps %.3f s, report %.3f s\n",
           system.Processes(), best.startUp, best.steps, best.report);
    ReportBench("unattended: sum of the 16 scanners", bestSum, CATEGORY_COUNT);
    ReportBench("unattended: whole run (own process)", best.total, CATEGORY_COUNT, bestSum);
    ReportBench("unattended: the JSON report alone", report, findings);
    WSACleanup();
}
