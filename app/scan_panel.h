#pragma once
// What the scan driver needs of the panel that a run belongs to. The Overall Sentrova panel
// implements it over its skinned controls; the driver's tests implement it over plain records.
// Every call is made from the worker thread except where noted; implementations change their
// windows through synchronous messages, which the user-interface thread serves.

#include <windows.h>

class IScanPanel
{
public:
    IScanPanel() : m_hLog(INVALID_HANDLE_VALUE), m_bRunning(0) {}
    virtual ~IScanPanel() {}

    HANDLE m_hLog;          // the open overall log during a run
    volatile int m_bRunning;

    virtual void SetStatusText(const char* text) = 0;
    virtual void SetCountText(const char* text) = 0;
    virtual void SetProgressPos(int pos) = 0;
    // Sets the Start/Stop button's text, clears its highlight and repaints it.
    virtual void SetStartButtonText(const char* text) = 0;
    virtual void EnableDetails(BOOL enable) = 0;
    // The category list and the "Overall Sentrova" header.
    virtual void EnableCategoryControls(BOOL enable) = 0;
    // The "More ... " button.
    virtual void EnableMoreButton(BOOL enable) = 0;
    virtual BOOL IsCategoryTicked(int index) = 0;
    // A fault inside a guarded scanner ended its step: the window tells the user in a message
    // box without owner or caption; a panel nobody watches records the text instead.
    virtual void ReportStepFault(const char* text) { MessageBoxA(NULL, text, NULL, MB_OK); }
};
