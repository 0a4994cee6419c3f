/*
 * Runs an overall scan on a worker thread. A press on Start/Stop either asks a running scan to
 * stop, or disables the panel's controls, writes the log header and starts ScanThreadProc with the
 * panel and the step table. The worker walks the rows in order, calls each ticked category's
 * scanner with the log handle and reports status, counts and progress through IScanPanel.
 * FinishRun then closes the log and gives the controls back. g_bStopScan, g_bScanStarted, g_nFound
 * and the panel's m_bRunning and m_hLog are shared between both threads.
 */
#include "app/scan_driver.h"

#include <objbase.h>
#include <string.h>

#include "base/fault_guard.h"
#include "app/overall_log.h"
#include "app/scan_panel.h"
#include "base/textout.h"
#include "base/trace.h"
#include "fw/thread.h"
#include "scan/activex_scanner.h"
#include "scan/autorun_scanner.h"
#include "scan/bho_scanner.h"
#include "scan/fileassoc_scanner.h"
#include "scan/hosts_scanner.h"
#include "scan/ierestriction_scanner.h"
#include "scan/iepage_scanner.h"
#include "scan/keylogger_scanner.h"
#include "scan/lsp_scanner.h"
#include "scan/process_scanner.h"
#include "scan/searchhook_scanner.h"
#include "scan/share_scanner.h"
#include "scan/socket_scanner.h"
#include "scan/toolbarbutton_scanner.h"
#include "scan/urlprefix_scanner.h"

// Row k belongs to category k and holds its status text, its scanner, the g_nFound slot for its
// count (-1 for none) and an optional fault message. A fault message makes the scanner run under
// RunGuarded. The name-server row has no scanner, so it only moves the progress bar.
const ScanStep g_scanSteps[CATEGORY_COUNT] = {
    {"Scanning Process && Service", ScanProcessesAndServices, 0, NULL},
    {"Scanning Socket Port", ScanSocketPorts, 2, "Scanning Socket Port Exception"},
    {"Scanning Shared Resource", ScanSharedResources, 3, NULL},
    {"Scanning LSPs", ScanLayeredProviders, 4, NULL},
    {"Scanning Auto-Run Programs", ScanAutoRun, 5, NULL},
    {"Scanning IE Restrictions", ScanIERestrictions, 6, NULL},
    {"Scanning IE Pages", ScanIEPages, 7, NULL},
    {"Scanning IE URL Prefixes", ScanUrlPrefixes, 8, NULL},
    {"Scanning IE URL Search Hook", ScanUrlSearchHooks, 9, NULL},
    {"Scanning IE BHOs and Toolbars", ScanBhoAndToolbars, 10, NULL},
    {"Scanning IE Toolbar Button && Context Menu", ScanToolbarButtonsAndMenus, 11, NULL},
    {"Scanning All Installed ActiveX", ScanActiveX, 12, NULL},
    {"Scanning Hosts File", ScanHostsFile, 13, NULL},
    {"Scanning Name Server", NULL, -1, NULL},
    {"Scanning Keyboard Logger && Suspicious DLLs", ScanKeyboardLoggers, 14, NULL},
    {"Scanning All File Associations", ScanFileAssociations, 15, NULL},
};

// Result files indexed by category; each run deletes all of them before scanning.
const char* const g_resultFileNames[CATEGORY_COUNT] = {
    "process.tmp", "service.tmp", "socket.tmp", "sharedresource.tmp",
    "lsp.tmp", "autorun.tmp", "ierestriction.tmp", "iepage.tmp",
    "ieurlprefix.tmp", "ieurlsearchhook.tmp", "iebhotoolbar.tmp", "ietoolbarbutton.tmp",
    "activex.tmp", "hosts.tmp", "keylogger.tmp", "fa.tmp",
};

namespace
{
enum { COUNT_TEXT_SIZE = 64, PROGRESS_PER_STEP = 2 };

struct GuardedScan
{
    ScanFunction scan;
    HANDLE log;
    int found;
};

void CallGuardedScan(void* context)
{
    GuardedScan* call = static_cast<GuardedScan*>(context);
    call->found = call->scan(call->log);
}

// A row without a scanner counts 0. A guarded scan that RunGuarded reports as failed is reported
// to the panel and also counts 0.
int RunStepScanner(const ScanStep& step, IScanPanel* panel)
{
    if (!step.scan)
        return 0;
    if (!step.faultMessage)
        return step.scan(panel->m_hLog);
    GuardedScan call = {step.scan, panel->m_hLog, 0};
    if (!RunGuarded(CallGuardedScan, &call))
    {
        panel->ReportStepFault(step.faultMessage);
        return 0;
    }
    return call.found;
}

void DeleteResultFiles()
{
    for (int i = 0; i < CATEGORY_COUNT; ++i)
    {
        // A result file that stays (held open elsewhere) keeps its scanner from writing a new one.
        if (!DeleteFileA(g_resultFileNames[i]) && GetLastError() != ERROR_FILE_NOT_FOUND)
            SV_TRACE("scan: old result file %s not deleted (error %lu)", g_resultFileNames[i], GetLastError());
    }
}

// Returns TRUE when the run was stopped between steps.
BOOL RunSteps(IScanPanel* panel, const ScanStep* steps)
{
    int total = 0;
    for (int k = 0; k < CATEGORY_COUNT; ++k)
    {
        const ScanStep& step = steps[k];
        if (panel->IsCategoryTicked(k))
        {
            panel->SetStatusText(step.statusText);
            int found = RunStepScanner(step, panel);
            // g_nFound keeps each step's own count, while total is the running sum in the count
            // label: 3 processes then 2 ports shows "5 Objects Found.".
            if (step.foundIndex >= 0)
                g_nFound[step.foundIndex] = found;
            total += found;
            char countText[COUNT_TEXT_SIZE];
            FormatText(countText, sizeof(countText), "%d Objects Found.", total);
            panel->SetCountText(countText);
        }
        // Progress moves for every row, ticked or not: row k sets 2*(k+1), so the sixteenth row
        // sets 32. The stop flag is checked only here, between steps, so a scanner that has
        // started always runs to its end.
        panel->SetProgressPos(PROGRESS_PER_STEP * (k + 1));
        if (g_bStopScan)
            return TRUE;
    }
    return FALSE;
}

void CloseLog(IScanPanel* panel)
{
    if (panel->m_hLog != INVALID_HANDLE_VALUE)
        CloseHandle(panel->m_hLog);
    panel->m_hLog = INVALID_HANDLE_VALUE;
}

void FinishRun(IScanPanel* panel, BOOL aborted)
{
    CloseLog(panel);
    if (aborted)
    {
        panel->SetStatusText("Scan aborted");
        panel->SetStartButtonText("Start");
    }
    else
    {
        panel->SetStartButtonText("Start");
        panel->SetStatusText("Scan Finished");
    }
    panel->EnableDetails(TRUE);
    panel->EnableCategoryControls(TRUE);
    panel->m_bRunning = 0;
    panel->EnableMoreButton(TRUE);
}

// Message boxes the worker may show (a fault report, the keystroke prompt) would keep it from
// ending while the window closes: answer them as if the user had pressed Enter.
BOOL CALLBACK CloseWorkerWindow(HWND window, LPARAM)
{
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

void CloseWorkerWindows(void* worker)
{
    // EnumThreadWindows visits each top-level window of the worker thread; each one gets IDOK and
    // then WM_CLOSE.
    EnumThreadWindows(static_cast<CWinThread*>(worker)->m_nThreadID, CloseWorkerWindow, 0);
}
}

UINT ScanThreadProc(void* params)
{
    ScanParams* start = static_cast<ScanParams*>(params);
    IScanPanel* panel = start->panel;
    const ScanStep* steps = start->steps;
    // The barrier keeps the reads of the starter's params ahead of the flag write. OnStartStop
    // spins on that flag before its params go out of scope.
    MemoryBarrier();
    g_bScanStarted = 1;   // the starter's stack frame may go from here on

    // The reference component is free-threaded; the worker needs COM of its own to call it.
    HRESULT comResult = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (FAILED(comResult))
        SV_TRACE("scan: COM not available to the worker (0x%08lx)", static_cast<unsigned long>(comResult));

    // Counts are zeroed first, so unticked categories, and slots that no row writes, read 0 after
    // the run.
    memset(g_nFound, 0, sizeof(g_nFound));
    DeleteResultFiles();
    BOOL aborted = RunSteps(panel, steps);
    FinishRun(panel, aborted);

    // CoUninitialize is called only after a successful CoInitializeEx, S_FALSE included.
    if (SUCCEEDED(comResult))
        CoUninitialize();
    return 0;
}

CScanDriver::CScanDriver(IScanPanel* panel, const ScanStep* steps)
    : m_panel(panel), m_steps(steps), m_worker(NULL)
{
}

CScanDriver::~CScanDriver()
{
    StopAndWait();
}

BOOL CScanDriver::IsRunning() const
{
    return m_panel->m_bRunning != 0;
}

void CScanDriver::ReleaseWorker()
{
    delete m_worker;
    m_worker = NULL;
}

void CScanDriver::OnStartStop()
{
    // While a run is going, a press only sets the stop flag. The worker finishes its current step,
    // and FinishRun then resets the button and the controls.
    if (m_panel->m_bRunning)
    {
        g_bStopScan = 1;
        return;
    }
    g_bStopScan = 0;
    m_panel->m_bRunning = 1;
    m_panel->SetStartButtonText("Stop");
    m_panel->EnableDetails(FALSE);
    m_panel->EnableCategoryControls(FALSE);
    m_panel->EnableMoreButton(FALSE);

    // A failed header leaves m_hLog invalid, and the run goes on without a log.
    WriteLogHeader(m_panel);

    // The previous run's worker has ended (its run is over): only its object is left.
    if (m_worker)
        FwWaitHandlingSentMessages(m_worker->m_hThread);
    ReleaseWorker();
    g_bScanStarted = 0;
    ScanParams params = {m_panel, m_steps};
    // The thread is created suspended so m_bAutoDelete can be cleared before the thread can end
    // and delete its own object.
    m_worker = AfxBeginThread(ScanThreadProc, &params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!m_worker)
    {
        SV_TRACE("scan: the worker thread could not be started (error %lu)", GetLastError());
        // No worker: give the controls back as a finished run would.
        FinishRun(m_panel, FALSE);
        return;
    }
    m_worker->m_bAutoDelete = FALSE;
    m_worker->ResumeThread();
    // params lives in this stack frame, so wait until the worker has copied it.
    while (!g_bScanStarted)
        Sleep(0);
}

void CScanDriver::WaitForRunEnd()
{
    if (!m_worker)
        return;
    // Waits for the run to end without asking it to stop.
    FwWaitHandlingSentMessages(m_worker->m_hThread);
    ReleaseWorker();
}

void CScanDriver::StopAndWait()
{
    // Also reached from the destructor after OnDestroy has released the worker; it then returns
    // here.
    if (!m_worker)
        return;
    if (m_panel->m_bRunning)
        g_bStopScan = 1;
    // The worker changes the panel through synchronous messages: serve them while waiting.
    FwWaitHandlingSentMessages(m_worker->m_hThread, CloseWorkerWindows, m_worker);
    ReleaseWorker();
}
