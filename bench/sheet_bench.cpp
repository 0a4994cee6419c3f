// The detail sheet on large result files: a "process.tmp" and a "hosts.tmp" of 200,000 lines (a
// common public block list), each in shuffled order, opened by pressing Details on the main
// window with only its category ticked. Measured: the first screenful of lines shown, the whole
// list filled, the longest the sheet took to answer a message sent to it meanwhile, closing the
// sheet, and the process's peak working set. Baselines in the same run: reading and splitting the
// same lines into the same records without a list, and that plus filling a bare list box of the
// page list's class and styles with the same strings already in list order. Each measurement runs
// in a process of its own (this program started again with SENTROVA_SHEET_BENCH naming the page
// and the part), so that one's memory does not hide the other's.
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
// The page's list texts in list order, with the list's style, extended style and size first:
// written by the page part, filled into the bare list by the baseline.
const char kSortedName[] = "sheet-bench-sorted.txt";
const DWORD kProbePeriodMs = 5;

struct Measurement
{
    double seconds = 0;        // the part's work: the filled list for the page
    double closeSeconds = 0;
    long lines = 0;
    double workingSetMb = 0;   // before the measured part
    double peakMb = 0;
    double firstScreenSeconds = 0;
    double longestAnswerSeconds = 0;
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
    {"process", 200000, WriteProcessFile, "process.tmp", 0, 1000, 512, ParseProcess, sizeof(ProcessRecord)},
    {"hosts", 200000, WriteHostsFile, "hosts.tmp", 12, 1027, 1024, ParseHosts, sizeof(HostsRecord)},
};

const PageBench* FindPageBench(const char* name)
{
    for (const PageBench& bench : kPageBenches)
        if (strcmp(bench.name, name) == 0)
            return &bench;
    return NULL;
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

int g_listId = 0;

void WriteSortedTexts(HWND list)
{
    FILE* out = fopen(kSortedName, "wb");
    if (!out)
        return;
    RECT client;
    GetClientRect(list, &client);
    RECT frame;
    GetWindowRect(list, &frame);
    fprintf(out, "%lx %lx %d %d\n", static_cast<unsigned long>(GetWindowLongA(list, GWL_STYLE)),
            static_cast<unsigned long>(GetWindowLongA(list, GWL_EXSTYLE)), static_cast<int>(frame.right - frame.left),
            static_cast<int>(frame.bottom - frame.top));
    std::vector<char> text(CSkinListBox::TEXT_SIZE + 1);
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
    {
        if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(text.size()))
            continue;
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        fprintf(out, "%s\n", text.data());
    }
    fclose(out);
}

// ---- Baselines: the same reading and splitting, into the same records ------------------------

// Reads and splits the page's result file into records as the page does; the records in file order.
std::vector<void*> ReadRecords(const PageBench& bench)
{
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
    return records;
}

void FreeRecords(const std::vector<void*>& records)
{
    for (void* record : records)
        HeapFree(GetProcessHeap(), 0, record);
}

Measurement MeasureBaseline(const PageBench& bench)
{
    Measurement result;
    result.workingSetMb = Mb(Memory().WorkingSetSize);
    CStopwatch watch;
    std::vector<void*> records = ReadRecords(bench);
    result.seconds = watch.Seconds();
    result.lines = static_cast<long>(records.size());
    result.peakMb = Mb(Memory().PeakWorkingSetSize);
    watch.Restart();
    FreeRecords(records);
    result.closeSeconds = watch.Seconds();
    return result;
}

struct SortedTexts
{
    DWORD style = 0;
    DWORD exStyle = 0;
    int width = 0;
    int height = 0;
    std::vector<char> bytes;          // the texts, each ending in a zero
    std::vector<size_t> starts;
};

bool ReadSortedTexts(SortedTexts* sorted)
{
    FILE* in = fopen(kSortedName, "rb");
    if (!in)
        return false;
    char header[128] = {0};
    bool read = fgets(header, sizeof(header), in) &&
                sscanf(header, "%lx %lx %d %d", &sorted->style, &sorted->exStyle, &sorted->width, &sorted->height) == 4;
    char line[2048];
    while (read && fgets(line, sizeof(line), in))
    {
        size_t length = strcspn(line, "\r\n");
        sorted->starts.push_back(sorted->bytes.size());
        sorted->bytes.insert(sorted->bytes.end(), line, line + length);
        sorted->bytes.push_back('\0');
    }
    fclose(in);
    return read;
}

LRESULT CALLBACK BareParent(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_MEASUREITEM)
    {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = CSkinListBox::ITEM_HEIGHT;
        return TRUE;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// Reading and splitting as above, then a bare list box of the page list's class and styles filled
// with the page's texts already in list order (each line's record as its item data), as the page
// itself fills its list at best. The texts are read from the page part's file before the clock
// starts.
Measurement MeasureBareList(const PageBench& bench)
{
    Measurement result;
    SortedTexts sorted;
    if (!ReadSortedTexts(&sorted))
        return result;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = BareParent;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "SheetBenchBareParent";
    RegisterClassA(&windowClass);
    HWND parent = CreateWindowExA(0, windowClass.lpszClassName, "bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  sorted.width + 40, sorted.height + 60, NULL, NULL, windowClass.hInstance, NULL);
    HWND list = CreateWindowExA(sorted.exStyle, "ListBox", "", sorted.style, 10, 10, sorted.width, sorted.height,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(bench.listId)),
                                windowClass.hInstance, NULL);
    Settle();
    result.workingSetMb = Mb(Memory().WorkingSetSize);
    CStopwatch watch;
    std::vector<void*> records = ReadRecords(bench);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_INITSTORAGE, sorted.starts.size(), sorted.bytes.size());
    for (size_t i = 0; i < sorted.starts.size(); ++i)
    {
        LRESULT at = SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(&sorted.bytes[sorted.starts[i]]));
        if (at >= 0 && i < records.size())
            SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(records[i]));
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
    UpdateWindow(list);
    result.seconds = watch.Seconds();
    result.lines = static_cast<long>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    result.peakMb = Mb(Memory().PeakWorkingSetSize);
    watch.Restart();
    DestroyWindow(parent);
    FreeRecords(records);
    result.closeSeconds = watch.Seconds();
    return result;
}

// ---- The page: Details pressed on the main window -------------------------------------------

// A thread that watches the sheet from outside its thread while the page fills: every few
// milliseconds it sends the sheet a message and the list LB_GETCOUNT, and notes when the first
// screenful was shown (the list holds a screenful of lines and has nothing left to paint), when
// the list held every line, and the longest wait for an answer. When the list is full it posts
// the user-interface thread a message that closes the sheet.
struct Probe
{
    DWORD uiThread = 0;
    long lines = 0;                 // the whole file's
    CStopwatch* pressed = NULL;
    volatile LONG stop = 0;
    Measurement result;
};

const UINT WM_CLOSE_SHEET = WM_APP + 0x51;
HHOOK g_hook = NULL;
CStopwatch* g_closing = NULL;

DWORD WINAPI WatchSheet(LPVOID context)
{
    Probe* probe = static_cast<Probe*>(context);
    HWND sheet = NULL;
    HWND list = NULL;
    bool screenShown = false;
    while (!probe->stop)
    {
        Sleep(kProbePeriodMs);
        if (!sheet)
            sheet = FindWindowA("#32770", "Details");
        if (!sheet)
            continue;
        CStopwatch answer;
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(sheet, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
        double waited = answer.Seconds();
        if (waited > probe->result.longestAnswerSeconds)
            probe->result.longestAnswerSeconds = waited;
        if (!list)
        {
            DWORD_PTR page = 0;
            SendMessageTimeoutA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_NORMAL, 10000, &page);
            list = page ? GetDlgItem(reinterpret_cast<HWND>(page), g_listId) : NULL;
            if (!list)
                continue;
        }
        DWORD_PTR count = 0;
        SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 10000, &count);
        double now = probe->pressed->Seconds();
        RECT client;
        GetClientRect(list, &client);
        long rows = client.bottom / CSkinListBox::ITEM_HEIGHT;
        if (!screenShown && static_cast<long>(count) >= rows && IsWindowVisible(list) &&
            !GetUpdateRect(list, NULL, FALSE))
        {
            screenShown = true;
            probe->result.firstScreenSeconds = now;
        }
        if (static_cast<long>(count) >= probe->lines)
        {
            probe->result.seconds = now;
            probe->result.lines = static_cast<long>(count);
            probe->result.peakMb = Mb(Memory().PeakWorkingSetSize);
            PostThreadMessageA(probe->uiThread, WM_CLOSE_SHEET, 0, 0);
            return 0;
        }
    }
    return 0;
}

// The sheet's loop takes the probe's message: the list texts are written for the bare list, then
// the sheet is closed.
LRESULT CALLBACK WatchLoop(int code, WPARAM wParam, LPARAM lParam)
{
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->hwnd == NULL && msg->message == WM_CLOSE_SHEET)
    {
        HWND sheet = FindWindowA("#32770", "Details");
        HWND page = sheet ? reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) : NULL;
        HWND list = page ? GetDlgItem(page, g_listId) : NULL;
        if (list)
            WriteSortedTexts(list);
        if (sheet)
        {
            g_closing->Restart();
            SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            PostMessageA(sheet, WM_NULL, 0, 0);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

Measurement MeasurePage(const PageBench& bench)
{
    g_listId = bench.listId;
    CWinApp app;
    app.m_hInstance = GetModuleHandleA(NULL);
    Measurement result;
    if (!CreateMainWindow(&app))
        return result;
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
    double workingSetMb = Mb(Memory().WorkingSetSize);
    CStopwatch pressed;
    CStopwatch closing;
    g_closing = &closing;
    Probe probe;
    probe.uiThread = GetCurrentThreadId();
    probe.lines = bench.lines;
    probe.pressed = &pressed;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, WatchLoop, NULL, GetCurrentThreadId());
    HANDLE watcher = CreateThread(NULL, 0, WatchSheet, &probe, 0, NULL);
    pressed.Restart();
    overall.OnDetails();
    double closeSeconds = closing.Seconds();
    InterlockedExchange(&probe.stop, 1);
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    UnhookWindowsHookEx(g_hook);
    g_closing = NULL;
    result = probe.result;
    result.closeSeconds = closeSeconds;
    result.workingSetMb = workingSetMb;
    result.peakMb = Mb(Memory().PeakWorkingSetSize);
    SendMessageA(frame->m_hWnd, WM_CLOSE, 0, 0);
    Settle();
    return result;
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
    bool read = fscanf(in, "%lf %lf %ld %lf %lf %lf %lf", &result->seconds, &result->closeSeconds, &result->lines,
                       &result->workingSetMb, &result->peakMb, &result->firstScreenSeconds,
                       &result->longestAnswerSeconds) == 7;
    fclose(in);
    return read;
}

void Report(const char* name, const Measurement& m, double baselineSeconds)
{
    ReportBench(name, m.seconds, m.lines, baselineSeconds);
    printf("  freeing %.4f s; working set %.1f MB before, peak %.1f MB\n", m.closeSeconds, m.workingSetMb, m.peakMb);
    fflush(stdout);
}

// The page first (it writes the list texts the bare list is filled with), then the baselines.
void RunPageBench(const char* title, const PageBench& bench)
{
    bench.writeFile(bench.lines);
    Measurement page, bare, baseline;
    if (!RunPart(bench, "page", &page) || !RunPart(bench, "bare", &bare) || !RunPart(bench, "baseline", &baseline))
    {
        printf("%s: a part did not report\n", title);
        return;
    }
    printf("%s: %d lines of %s, shuffled; Details pressed to the filled list\n", title, bench.lines, bench.resultFile);
    Report("read and split, no list", baseline, 0);
    Report("read, split, fill a bare list in order", bare, 0);
    char name[64];
    snprintf(name, sizeof(name), "%s page from the Details press", bench.name);
    Report(name, page, bare.seconds);
    printf("  first screenful shown %.4f s after the press (target 0.050 s)\n", page.firstScreenSeconds);
    printf("  longest answer to a message sent to the sheet while it filled: %.4f s (target 0.100 s)\n",
           page.longestAnswerSeconds);
    printf("  whole list %.2fx the bare list (target 1.3x); peak working set %.2fx the bare list's (target 1.3x)\n",
           bare.seconds > 0 ? page.seconds / bare.seconds : 0.0, bare.peakMb > 0 ? page.peakMb / bare.peakMb : 0.0);
    printf("  closing the sheet %.4f s (target 0.2 s)\n", page.closeSeconds);
    fflush(stdout);
    DeleteFileA(bench.resultFile);
    DeleteFileA(kSortedName);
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
    Measurement m = strcmp(part, "page") == 0   ? MeasurePage(*bench)
                    : strcmp(part, "bare") == 0 ? MeasureBareList(*bench)
                                                : MeasureBaseline(*bench);
    FILE* out = fopen(kResultName, "w");
    if (!out)
        return;
    fprintf(out, "%f %f %ld %f %f %f %f\n", m.seconds, m.closeSeconds, m.lines, m.workingSetMb, m.peakMb,
            m.firstScreenSeconds, m.longestAnswerSeconds);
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
