#pragma once
// A scan panel with no windows, for code that only needs the panel's log handle.

#include <windows.h>

#include "app/scan_panel.h"

class CNullScanPanel : public IScanPanel
{
public:
    ~CNullScanPanel() override
    {
        if (m_hLog != INVALID_HANDLE_VALUE)
            CloseHandle(m_hLog);
    }
    void SetStatusText(const char*) override {}
    void SetCountText(const char*) override {}
    void SetProgressPos(int) override {}
    void SetStartButtonText(const char*) override {}
    void EnableDetails(BOOL) override {}
    void EnableCategoryControls(BOOL) override {}
    void EnableMoreButton(BOOL) override {}
    BOOL IsCategoryTicked(int) override { return FALSE; }
};
