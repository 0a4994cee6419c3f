/*
 * Builds the right-hand panel of the first layout and passes the scan driver's updates on to its
 * controls. OnCreate reads the previous run's time from the log and lays out the labels, progress
 * bar and two buttons over the panel picture. Start/Stop goes to the driver, whose worker calls
 * the IScanPanel setters here. Calls about the category list and the More button are handed to the
 * owning navigation panel. Destroying the panel stops the worker and waits for it first.
 */
#include "app/overall_panel.h"

#include "base/handles.h"
#include "app/nav_panel.h"
#include "app/overall_log.h"
#include "base/textout.h"
#include "pages/detail_sheet.h"

namespace
{
// Two path buffers, so a label prefix plus a full 260-byte path still fits in the formatted text.
enum { PATH_BUFFER_SIZE = 260, LABEL_TEXT_SIZE = 2 * PATH_BUFFER_SIZE };

const RECT kLastRunRect = {20, 152, 370, 172};
const RECT kLogPathRect = {20, 172, 370, 192};
const RECT kStatusRect = {20, 192, 370, 212};
const RECT kCountRect = {20, 212, 370, 232};
const POINT kProgressPos = {100, 242};
const RECT kStartRect = {172, 287, 272, 319};
const RECT kDetailsRect = {277, 287, 377, 319};
}

COverallPanel::COverallPanel() : CSkinPanel(PANEL_BITMAP), m_navigation(NULL)
{
}

BOOL COverallPanel::Create(const RECT& rect, CNavPanel* navigation, UINT id)
{
    m_navigation = navigation;
    return CSkinPanel::Create(rect, navigation, id, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
}

int COverallPanel::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CSkinPanel::OnCreate(createStruct) == -1)
        return -1;

    char logPath[PATH_BUFFER_SIZE] = {0};
    char currentDir[PATH_BUFFER_SIZE] = {0};
    char lastRunTime[PATH_BUFFER_SIZE] = {0};
    // The log name is relative, so its full path is the current directory joined with it.
    // ReadLastScanTime opens the same relative name and leaves lastRunTime empty when there is no
    // log.
    GetCurrentDirectoryA(sizeof(currentDir), currentDir);
    FormatText(logPath, sizeof(logPath), "%s\\%s", currentDir, kOverallLogName);
    ReadLastScanTime(lastRunTime);

    char text[LABEL_TEXT_SIZE] = {0};
    FormatText(text, sizeof(text), "Last Overall Sentrova :%s", lastRunTime);
    CreateLabel(m_lastRun, kLastRunRect, text, text);
    FormatText(text, sizeof(text), "Log File Path : %s", logPath);
    CreateLabel(m_logPath, kLogPathRect, text, text);
    CreateLabel(m_status, kStatusRect, "", "");
    CreateLabel(m_count, kCountRect, "0 Objects Found ", "");

    CreateProgress();
    CreateButton(m_btnStart, "Start", kStartRect, START_ID);
    m_btnStart.SetIcon(START_ICON);
    CreateButton(m_btnDetails, "Details", kDetailsRect, DETAILS_ID);
    m_btnDetails.SetIcon(DETAILS_ICON);
    // Details stays disabled until a run ends; the driver's FinishRun enables it.
    m_btnDetails.EnableWindow(FALSE);

    EnableDebugPrivilege();
    return 0;
}

void COverallPanel::CreateLabel(CSkinLabel& label, const RECT& rect, const char* text, const char* tooltip)
{
    // Each control paints its background from the part of the panel picture it covers, so it
    // blends in with the panel.
    POINT offset = ChildOffset(rect.left, rect.top);
    label.SetBackground(PANEL_BITMAP, offset.x, offset.y);
    label.Create("", rect, this, LABEL_ID);
    SetLabelText(label, text);
    label.SetTooltipText(tooltip);
}

void COverallPanel::CreateProgress()
{
    m_progress.Create(this, kProgressPos.x, kProgressPos.y, PROGRESS_BITMAP, PROGRESS_ID);
    POINT offset = ChildOffset(kProgressPos.x, kProgressPos.y);
    m_progress.SetBackground(PANEL_BITMAP, offset.x, offset.y);
    m_progress.SetBkColor(RGB(239, 239, 247));
    m_progress.SetStyle(CSkinProgress::STYLE_HORIZONTAL_GRADIENT);
    m_progress.SetColors(RGB(0, 255, 0), RGB(255, 0, 0));
    // The range is 1 to 32. The driver moves the bar by 2 per category row, so the sixteenth row
    // lands exactly on 32.
    m_progress.SetRange(1, PROGRESS_STEPS);
    // Full until the first step of the first run.
    for (int pos = 1; pos <= PROGRESS_STEPS; ++pos)
        m_progress.SetPos(pos);
}

void COverallPanel::CreateButton(CSkinIconButton& button, const char* text, const RECT& rect, UINT id)
{
    // The big buttons sit on the plain card of the window's picture.
    POINT offset = ChildOffset(rect.left, rect.top);
    // 130 is the same id as CNavPanel::WINDOW_BITMAP.
    button.SetBackground(130, offset.x, offset.y);
    button.Create(text, rect, this, id);
}

void COverallPanel::OnDestroy()
{
    // The worker changes these windows: it must be gone before they are.
    StopRunAndWait();
    CSkinPanel::OnDestroy();
}

BOOL COverallPanel::OnCommand(UINT id, UINT code, HWND control)
{
    // Only clicks on the two buttons are handled here; every other command goes to the base panel.
    if (id == START_ID && code == BN_CLICKED)
    {
        OnStartStop();
        return TRUE;
    }
    if (id == DETAILS_ID && code == BN_CLICKED)
    {
        OnDetails();
        return TRUE;
    }
    return CSkinPanel::OnCommand(id, code, control);
}

void COverallPanel::OnStartStop()
{
    m_driver.OnStartStop();
}

void COverallPanel::OnDetails()
{
    // The ticked state is read once from the category list. AddPages returns the number of pages
    // it added, and zero means nothing was ticked.
    int ticked[CATEGORY_COUNT] = {0};
    for (int i = 0; i < CATEGORY_COUNT; ++i)
        ticked[i] = IsCategoryTicked(i);
    CMyPropertySheet sheet;
    // OK and Cancel close the sheet; an Apply button would have nothing to apply.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    // With no page the sheet would be an empty frame.
    if (sheet.AddPages(ticked) == 0)
        MessageBox("No category is ticked: tick the categories whose details you want to see, then press Details "
                   "again",
                   "Prompt");
    else
        sheet.DoModal();
    // The button's hover state is reset once the modal sheet or the message box has returned.
    m_btnDetails.ClearHover();
}

void COverallPanel::StopRunAndWait()
{
    m_driver.StopAndWait();
}

void COverallPanel::SetStatusText(const char* text)
{
    SetLabelText(m_status, text);
}

void COverallPanel::SetCountText(const char* text)
{
    SetLabelText(m_count, text);
}

void COverallPanel::SetProgressPos(int pos)
{
    m_progress.SetPos(pos);
}

void COverallPanel::SetStartButtonText(const char* text)
{
    m_btnStart.SetWindowText(text);
    m_btnStart.ClearHover();
}

void COverallPanel::EnableDetails(BOOL enable)
{
    m_btnDetails.EnableWindow(enable);
}

// Both forwarders do nothing until Create has set m_navigation.
void COverallPanel::EnableCategoryControls(BOOL enable)
{
    if (m_navigation)
        m_navigation->EnableCategoryControls(enable);
}

void COverallPanel::EnableMoreButton(BOOL enable)
{
    if (m_navigation)
        m_navigation->EnableMoreButton(enable);
}

BOOL COverallPanel::IsCategoryTicked(int index)
{
    // Without a navigation panel every category counts as unticked, so a run would call no
    // scanner.
    return m_navigation && m_navigation->CategoryList().IsTicked(index);
}

void EnableDebugPrivilege()
{
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return;
    CHandle tokenOwner(token);
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(NULL, "SeDebugPrivilege", &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(tokenOwner, FALSE, &privileges, 0, NULL, NULL);
}
