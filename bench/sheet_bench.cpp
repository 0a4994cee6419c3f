// The detail sheet on large result files: a "process.tmp" of 100,000 lines and a "hosts.tmp" of
// 200,000 lines (a common public block list), each in shuffled order, opened by pressing Details
// on the main window with only its category ticked; the time from the press to the filled list
// and the process's peak working set, against reading and splitting the same lines into the same
// records without a list. Each measurement runs in a process of its own (this program started
// again with SENTROVA_SHEET_BENCH naming the page and the part), so that one's memory does not
// hide the other's.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/main_frame.h"
#include "app/sentrova_app.h"
#include "base/buffered_writer.h"
#include "base/handles.h"
#include "base/lineio.h"
#include "bench/bench.h"
#include "fw/winapp.h"
#include "pages/detail_page.h"
#include "pages/page_hosts.h"
#include "pages/page_process.h"

namespace
{
const char kPartVariable[] = "SENTROVA_SHEET_BENCH";
const char kResultName[] = "sheet-bench-result.txt";

struct Measurement
{
    double seconds = 0;
    double closeSeconds = 0;
    long lines = 0;
    double workingSetMb = 0;   // before the measured part
    double peakMb = 0;
};

typedef BOOL(WINAPI* GetProcessMemoryInfoFn)(HANDLE, void*, DWORD);

struct MemoryCounters
{
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};

MemoryCounters Memory()
{
    MemoryCounters counters = {};
    counters.cb = sizeof(counters);
    static CLibrary psapi("psapi.dll");
    GetProcessMemoryInfoFn query = psapi.Proc<GetProcessMemoryInfoFn>("GetProcessMemoryInfo");
    if (query)
        query(GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
}

double Mb(SIZE_T bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

unsigned NextRandom(unsigned* seed)
{
    *seed = *seed * 1103515245u + 12345u;
    return (*seed >> 8) % 1000000u;
}

// One line of a generated result file (lines here are far shorter than a record may be).
void WriteRecord(CBufferedWriter& out, const char* line, int length)
{
    out.Commit(PutBytes(out.Reserve(static_cast<size_t>(length)), line, static_cast<size_t>(length)));
}

// Shuffled names, a few flagged, as a busy machine's process list could never be but a page
// must still open.
void WriteProcessFile(int lines)
{
    CHandle file(CreateFileA("process.tmp", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    CBufferedWriter out(file);
    unsigned seed = 12345;
    char line[512];
    for (int i = 0; i < lines; ++i)
    {
        unsigned key = NextRandom(&seed);
        int length = i % 50 == 0
                         ? snprintf(line, sizeof(line), "1=%d=C:\\Program Files\\Vendor %06u\\Tool\\app%06u.exe=Test %d\r\n",
                                    i + 8, key, key, i)
                         : snprintf(line, sizeof(line), "0=%d=C:\\Program Files\\Vendor %06u\\Tool\\app%06u.exe\r\n",
                                    i + 8, key, key);
        WriteRecord(out, line, length);
    }
}

// A block list as the hosts scanner records it: names sent to 0.0.0.0 or 127.0.0.1, shuffled.
void WriteHostsFile(int lines)
{
    CHandle file(CreateFileA("hosts.tmp", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    CBufferedWriter out(file);
    unsigned seed = 54321;
    char line[512];
    for (int i = 0; i < lines; ++i)
    {
        unsigned key = NextRandom(&seed);
        int length = i % 4 == 0 ? snprintf(line, sizeof(line), "0=127.0.0.1=ads%06u.tracker-example.com\r\n", key)
                                : snprintf(line, sizeof(line), "1=0.0.0.0=ad%06u.banner-example.net\r\n", key);
        WriteRecord(out, line, length);
    }
}

BOOL ParseProcess(char* line, int length, void* record)
{
    return ParseProcessLine(line, length, static_cast<ProcessRecord*>(record));
}

BOOL ParseHosts(char* line, int length, void* record)
{
    return ParseHostsLine(line, length, static_cast<HostsRecord*>(record));
}

// One page's benchmark: its result file, its category and list, and its own line parser.
struct PageBench
{
    const char* name;
    int lines;
    void (*writeFile)(int lines);
    const char* resultFile;
    int category;        // the only category left ticked
    int listId;
    int lineSize;        // the page's line buffer
    BOOL (*parse)(char* line, int length, void* record);
    SIZE_T recordSize;
};

const PageBench kPageBenches[] = {
    {"process", 100000, WriteProcessFile, "process.tmp", 0, 1000, 512, ParseProcess, sizeof(ProcessRecord)},
    {"hosts", 200000, WriteHostsFile, "hosts.tmp", 12, 1027, 1024, ParseHosts, sizeof(HostsRecord)},
};

const PageBench* FindPageBench(const char* name)
{
    for (const PageBench& bench : kPageBenches)
        if (strcmp(bench.name, name) == 0)
            return &bench;
    return NULL;
}

// ---- Baseline: the same reading and splitting, into the same records, no list ----------------

Measurement MeasureBaseline(const PageBench& bench)
{
    Measurement result;
    result.workingSetMb = Mb(Memory().WorkingSetSize);
    CStopwatch watch;
    CHandle file(CreateFileA(bench.resultFile, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    CLineReader reader(file);
    std::vector<void*> records;
    char line[1024];
    for (;;)
    {
        memset(line, 0, sizeof(line));
        int length = 0;
        if (!reader.Next(line, bench.lineSize, &length) || length == 0)
            break;
        void* record = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bench.recordSize);
        if (bench.parse(line, length, record))
            records.push_back(record);
        else
            HeapFree(GetProcessHeap(), 0, record);
    }
    result.seconds = watch.Seconds();
    result.lines = static_cast<long>(records.size());
    result.peakMb = Mb(Memory().PeakWorkingSetSize);
    watch.Restart();
    for (void* record : records)
        HeapFree(GetProcessHeap(), 0, record);
    result.closeSeconds = watch.Seconds();
    return result;
}

// ---- The page: Details pressed on the main window -------------------------------------------

Measurement g_page;
CStopwatch* g_pressed = NULL;
HHOOK g_hook = NULL;
int g_listId = 0;

// The first message the sheet's loop takes: the sheet is made and its first page filled. (A hook
// on sent messages would itself slow down every message that fills the list.)
LRESULT CALLBACK WatchLoop(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && g_pressed && g_page.lines == 0)
    {
        HWND sheet = FindWindowA("#32770", "Details");
        HWND page = sheet ? reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) : NULL;
        if (page)
        {
            g_page.seconds = g_pressed->Seconds();
            g_page.lines = static_cast<long>(SendMessageA(GetDlgItem(page, g_listId), LB_GETCOUNT, 0, 0));
            g_page.peakMb = Mb(Memory().PeakWorkingSetSize);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

void CALLBACK CloseSheet(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(NULL, timer);
    HWND sheet = FindWindowA("#32770", "Details");
    if (!sheet)
        return;
    g_pressed->Restart();
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    PostMessageA(sheet, WM_NULL, 0, 0);
}

void Settle()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

Measurement MeasurePage(const PageBench& bench)
{
    g_listId = bench.listId;
    CWinApp app;
    app.m_hInstance = GetModuleHandleA(NULL);
    if (!CreateMainWindow(&app))
        return g_page;
    CMainFrame* frame = static_cast<CMainFrame*>(app.m_pMainWnd);
    COverallPanel& overall = frame->NavPanel().OverallPanel();
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        if (i == bench.category)
            continue;
        HWND item = frame->NavPanel().CategoryList().Item(i).m_hWnd;
        SendMessageA(item, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageA(item, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    Settle();
    g_nFound[0] = bench.lines / 50;
    g_page.workingSetMb = Mb(Memory().WorkingSetSize);
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, WatchLoop, NULL, GetCurrentThreadId());
    CStopwatch pressed;
    g_pressed = &pressed;
    SetTimer(NULL, 0, 10, CloseSheet);
    pressed.Restart();
    overall.OnDetails();
    g_page.closeSeconds = pressed.Seconds();
    UnhookWindowsHookEx(g_hook);
    g_pressed = NULL;
    SendMessageA(frame->m_hWnd, WM_CLOSE, 0, 0);
    Settle();
    return g_page;
}

// ---- Running the parts in processes of their own --------------------------------------------

bool RunPart(const PageBench& bench, const char* part, Measurement* result)
{
    char program[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, program, sizeof(program));
    std::string commandLine = "\"" + std::string(program) + "\" SheetPagePart";
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    std::string value = std::string(bench.name) + " " + part;
    SetEnvironmentVariableA(kPartVariable, value.c_str());
    DeleteFileA(kResultName);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info);
    SetEnvironmentVariableA(kPartVariable, NULL);
    if (!started)
        return false;
    WaitForSingleObject(info.hProcess, 600000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    FILE* in = fopen(kResultName, "r");
    if (!in)
        return false;
    bool read = fscanf(in, "%lf %lf %ld %lf %lf", &result->seconds, &result->closeSeconds, &result->lines,
                       &result->workingSetMb, &result->peakMb) == 5;
    fclose(in);
    return read;
}

void Report(const char* name, const Measurement& m, double baselineSeconds)
{
    ReportBench(name, m.seconds, m.lines, baselineSeconds);
    printf("  freeing %.4f s; working set %.1f MB before, peak %.1f MB\n", m.closeSeconds, m.workingSetMb, m.peakMb);
    fflush(stdout);
}

void RunPageBench(const char* title, const PageBench& bench)
{
    bench.writeFile(bench.lines);
    Measurement baseline;
    Measurement page;
    if (!RunPart(bench, "baseline", &baseline) || !RunPart(bench, "page", &page))
    {
        printf("%s: a part did not report\n", title);
        return;
    }
    printf("%s: %d lines of %s, shuffled; Details pressed to the filled list\n", title, bench.lines, bench.resultFile);
    Report("read and split, no list", baseline, 0);
    char name[64];
    snprintf(name, sizeof(name), "%s page from the Details press", bench.name);
    Report(name, page, baseline.seconds);
    DeleteFileA(bench.resultFile);
}
}

// One part, in this process, when started by a page benchmark: "PAGE baseline" or "PAGE page".
SENTROVA_BENCH(SheetPagePart)
{
    char value[64] = {0};
    char name[32] = {0};
    char part[32] = {0};
    if (!GetEnvironmentVariableA(kPartVariable, value, sizeof(value)) || sscanf(value, "%31s %31s", name, part) != 2)
        return;
    const PageBench* bench = FindPageBench(name);
    if (!bench)
        return;
    Measurement m = strcmp(part, "page") == 0 ? MeasurePage(*bench) : MeasureBaseline(*bench);
    FILE* out = fopen(kResultName, "w");
    if (!out)
        return;
    fprintf(out, "%f %f %ld %f %f\n", m.seconds, m.closeSeconds, m.lines, m.workingSetMb, m.peakMb);
    fclose(out);
}

SENTROVA_BENCH(SheetPage)
{
    RunPageBench("SheetPage", kPageBenches[0]);
}

SENTROVA_BENCH(HostsPage)
{
    RunPageBench("HostsPage", kPageBenches[1]);
}
