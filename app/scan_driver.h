#pragma once
// One "Overall Sentrova" run: the Start/Stop handshake, the worker thread and its sixteen steps.

#include <windows.h>

#include "app/globals.h"
#include "app/scanner.h"

class IScanPanel;
class CWinThread;

struct ScanStep
{
    const char* statusText;    // shown before the scanner is called
    ScanFunction scan;         // NULL: the step finds nothing and writes nothing
    int foundIndex;            // entry of g_nFound for the count; -1: not stored
    const char* faultMessage;  // non-NULL: faults inside the scanner are caught and this is shown
};

// The sixteen steps in run order; index = category item.
extern const ScanStep g_scanSteps[CATEGORY_COUNT];
// The result files deleted at the start of every run, in this order.
extern const char* const g_resultFileNames[CATEGORY_COUNT];

struct ScanParams
{
    IScanPanel* panel;
    const ScanStep* steps;
};

class CScanDriver
{
public:
    explicit CScanDriver(IScanPanel* panel, const ScanStep* steps = g_scanSteps);
    ~CScanDriver();
    CScanDriver(const CScanDriver&) = delete;
    CScanDriver& operator=(const CScanDriver&) = delete;

    // The Start/Stop button: starts a run when idle, requests a stop while running.
    // Returns only after the worker has taken its parameters.
    void OnStartStop();

    // For closing the window during a run: requests a stop and waits until the worker has ended,
    // serving the worker's synchronous messages meanwhile. Call before the panel's windows go.
    void StopAndWait();

    // For a run nobody stops: waits until the worker has ended all its steps, serving its
    // synchronous messages meanwhile.
    void WaitForRunEnd();

    BOOL IsRunning() const;

private:
    void ReleaseWorker();

    IScanPanel* m_panel;
    const ScanStep* m_steps;
    CWinThread* m_worker;   // kept (not self-deleting) so a closing window can wait for it
};

// The worker: runs the ticked steps and gives the controls back at the end.
UINT ScanThreadProc(void* params);
