#pragma once
// COverallPanel: the right-hand panel of the first layout. It shows when the last run took
// place and where the log lies, the status and running total of a run, its progress, and the
// Start/Stop and Details buttons; it owns the scan driver, which changes these controls from
// the worker thread through the IScanPanel calls below.

#include "app/scan_driver.h"
#include "app/scan_panel.h"
#include "skin/skin_icon_button.h"
#include "skin/skin_label.h"
#include "skin/skin_panel.h"
#include "skin/skin_progress.h"

class CNavPanel;

class COverallPanel : public CSkinPanel, public IScanPanel
{
public:
    COverallPanel();

    enum
    {
        PANEL_BITMAP = 138,
        LABEL_ID = 1,
        PROGRESS_ID = 1001,
        PROGRESS_BITMAP = 140,
        START_ID = 24577,
        DETAILS_ID = 24578,
        START_ICON = 141,
        DETAILS_ICON = 142,
        PROGRESS_STEPS = 32
    };

    // `navigation` holds the category list, its header and the "More ... " button.
    BOOL Create(const RECT& rect, CNavPanel* navigation, UINT id);

    // The Start/Stop button (command 24577).
    void OnStartStop();
    // The Details button (command 24578): the detail sheet of the ticked categories, modal.
    void OnDetails();
    // Ends a run before the windows go: requests a stop and waits for the worker.
    void StopRunAndWait();

    CSkinLabel& LastRunLabel() { return m_lastRun; }
    CSkinLabel& LogPathLabel() { return m_logPath; }
    CSkinLabel& StatusLabel() { return m_status; }
    CSkinLabel& CountLabel() { return m_count; }
    CSkinProgress& Progress() { return m_progress; }
    CSkinIconButton& StartButton() { return m_btnStart; }
    CSkinIconButton& DetailsButton() { return m_btnDetails; }

    // IScanPanel, called by the worker.
    void SetStatusText(const char* text) override;
    void SetCountText(const char* text) override;
    void SetProgressPos(int pos) override;
    void SetStartButtonText(const char* text) override;
    void EnableDetails(BOOL enable) override;
    void EnableCategoryControls(BOOL enable) override;
    void EnableMoreButton(BOOL enable) override;
    BOOL IsCategoryTicked(int index) override;

    BOOL OnCommand(UINT id, UINT code, HWND control) override;

protected:
    int OnCreate(LPCREATESTRUCTA createStruct) override;
    void OnDestroy() override;

private:
    void CreateLabel(CSkinLabel& label, const RECT& rect, const char* text, const char* tooltip);
    void CreateProgress();
    void CreateButton(CSkinIconButton& button, const char* text, const RECT& rect, UINT id);

    CNavPanel* m_navigation;
    CSkinLabel m_lastRun;
    CSkinLabel m_logPath;
    CSkinLabel m_status;
    CSkinLabel m_count;
    CSkinProgress m_progress;
    CSkinIconButton m_btnStart;
    CSkinIconButton m_btnDetails;
    CScanDriver m_driver{this};
};

// Enables "SeDebugPrivilege" for the process, so that later process operations may open
// processes of other users. Failures are ignored.
void EnableDebugPrivilege();
