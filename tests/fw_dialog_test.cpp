// Dialogs with data exchange and property sheets of the framework layer, driven by timers
// while their modal loops run.
#include "fw/fw.h"
#include "tests/fw_test_res.h"
#include "tests/fw_test_util.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {

using fwtest::CSelfDrawnButton;

// A dialog with a text and a number that a timer fills in and confirms, the way a user would.
class CDataDlg : public CDialog {
public:
    // The guard is filled with 'G' before any exchange, so the test can see whether DDX_Text wrote
    // past m_szName's eight bytes into the member that follows it.
    CDataDlg() : CDialog(IDD_FW_DATA) { memset(m_szGuard, 'G', sizeof(m_szGuard)); }

    // Eight bytes hold at most seven characters plus the terminator, so the typed "Alice
    // Longername" comes back as "Alice L".
    char m_szName[8] = "Bob";
    char m_szGuard[8];   // right after the buffer: must stay untouched
    int m_nNumber = 5;
    // Set before DoModal. When it is positive, DoDataExchange adds DDV_MaxChars, and the test
    // expects loading to limit the edit to it as well.
    int m_nMaxName = 0;  // DDV_MaxChars limit of the name, 0 for none

    // What the timer types.
    std::string m_nameInput;
    // Both inputs are typed by the first timer tick, after the exchange has loaded the members, so
    // they replace what DDX_Text put into the controls.
    std::string m_numberInput;

    // What the timer saw.
    std::string m_loadedName;
    std::string m_loadedNumber;
    // Read in tick 0 before anything is typed, so it shows the limit that loading applied to the
    // name edit.
    LRESULT m_nameLimit = 0;
    bool m_bRefused = false;
    std::string m_refusalCaption;
    std::string m_refusalText;
    bool m_bOpenAfterRefusal = false;
    int m_nFocusAfterRefusal = 0;

protected:
    // Runs when loading in OnInitDialog and again when saving on OK. The name is exchanged before
    // the number. When the name is refused, the test expects m_nNumber to stay 5, so the exchange
    // stops at the first refused value.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_FW_NAME, m_szName, sizeof(m_szName));
        if (m_nMaxName > 0)
            DDV_MaxChars(pDX, m_szName, m_nMaxName);
        DDX_Text(pDX, IDC_FW_NUMBER, m_nNumber);
    }
    BOOL OnInitDialog() override
    {
        // The base runs first so the controls already show the members when the timer starts. Tick
        // 0 then reads exactly what the exchange loaded.
        BOOL result = CDialog::OnInitDialog();
        // A 10 ms timer drives the scripted steps. It is never killed, so ticks with m_step at 3
        // fall through the switch and do nothing.
        SetTimer(1, 10);
        return result;
    }
    void OnTimer(UINT_PTR) override
    {
        // m_step moves from 0 to 1 to 2 to 3. Step 1 may take several ticks, because it waits
        // until a box appears.
        switch (m_step) {
        case 0:   // the values shown; type and press OK
            m_loadedName = fwtest::WindowText(::GetDlgItem(m_hWnd, IDC_FW_NAME));
            m_loadedNumber = fwtest::WindowText(::GetDlgItem(m_hWnd, IDC_FW_NUMBER));
            m_nameLimit = ::SendDlgItemMessageA(m_hWnd, IDC_FW_NAME, EM_GETLIMITTEXT, 0, 0);
            SetDlgItemText(IDC_FW_NAME, m_nameInput.c_str());
            SetDlgItemText(IDC_FW_NUMBER, m_numberInput.c_str());
            // Posted rather than sent, so OnTimer returns before OK runs the exchange. A refusal
            // box then runs its own modal loop, and the later ticks of this timer arrive inside
            // that loop.
            PostMessage(WM_COMMAND, IDOK);
            m_step = 1;
            break;
        case 1: {   // a refused value: its message box is up (this tick runs in its loop)
            HWND hBox = fwtest::FindThreadDialog(m_hWnd);
            // No box has appeared yet, or the values were accepted and the dialog is ending. The
            // script stays on step 1 and looks again on the next tick.
            if (hBox == NULL)
                break;
            m_bRefused = true;
            m_refusalCaption = fwtest::WindowText(hBox);
            m_refusalText = fwtest::StaticTexts(hBox);
            ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
            m_step = 2;
            break;
        }
        case 2:   // the box is gone: the dialog must still be there, on the bad control
            m_bOpenAfterRefusal = ::IsWindowVisible(m_hWnd) != FALSE;
            m_nFocusAfterRefusal = ::GetDlgCtrlID(::GetFocus());
            // Cancel ends DoModal with IDCANCEL without saving, which is why the tests expect
            // m_nNumber to keep its loaded 5.
            PostMessage(WM_COMMAND, IDCANCEL);
            m_step = 3;
            break;
        }
    }

private:
    // Index of the next scripted step that OnTimer runs.
    int m_step = 0;
};

TEST(FwDialog, DataExchangeFillsTheControlsAndReadsThemBackOnOk)
{
    CDataDlg dlg;
    dlg.m_nameInput = "Alice Longername";
    // Spaces before and after the digits are accepted, whereas "4 2" in the next test is refused.
    dlg.m_numberInput = " 42 ";
    // DoModal returns IDOK only if both values passed the exchange and OK ended the loop.
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ("Bob", dlg.m_loadedName);
    EXPECT_EQ("5", dlg.m_loadedNumber);
    // The input has 16 characters; the 8-byte buffer keeps 7 of them plus the terminator.
    EXPECT_STREQ("Alice L", dlg.m_szName);   // cut to the buffer, terminated inside it
    EXPECT_EQ(0, memcmp(dlg.m_szGuard, "GGGGGGGG", sizeof(dlg.m_szGuard)));
    EXPECT_EQ(42, dlg.m_nNumber);
    EXPECT_FALSE(dlg.m_bRefused);
    // After DoModal the object is detached from its destroyed window.
    EXPECT_EQ(NULL, dlg.m_hWnd);
}

TEST(FwDialog, RefusedValueShowsAMessageAndKeepsTheDialogOpenOnTheControl)
{
    struct Case {
        int maxName;
        const char* name;
        const char* number;
        const char* message;
        int focus;
    };
    // Each case is a value the exchange refuses: trailing letters, an empty field, 11 digits
    // beyond the int range, an inner space, and a 5-character name over a limit of 3. The focus is
    // expected on the control whose value failed.
    const Case cases[] = {
        { 0, "Al", "12x", "Please enter an integer.", IDC_FW_NUMBER },
        { 0, "Al", "", "Please enter an integer.", IDC_FW_NUMBER },
        { 0, "Al", "99999999999", "Please enter an integer.", IDC_FW_NUMBER },
        { 0, "Al", "4 2", "Please enter an integer.", IDC_FW_NUMBER },
        { 3, "Alice", "1", "Please enter no more than 3 characters.", IDC_FW_NAME },
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's inputs.
        SCOPED_TRACE(std::string(c.name) + " / " + c.number);
        CDataDlg dlg;
        dlg.m_nMaxName = c.maxName;
        dlg.m_nameInput = c.name;
        dlg.m_numberInput = c.number;
        // A refused OK does not end the dialog; timer step 2 cancels it afterwards.
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        EXPECT_TRUE(dlg.m_bRefused);
        EXPECT_EQ("Sentrova", dlg.m_refusalCaption);
        EXPECT_EQ(c.message, dlg.m_refusalText);
        EXPECT_TRUE(dlg.m_bOpenAfterRefusal);
        EXPECT_EQ(c.focus, dlg.m_nFocusAfterRefusal);
        EXPECT_EQ(5, dlg.m_nNumber);
        if (c.maxName > 0) {
            // Only checked for the limited case, where DDV_MaxChars has also limited the edit
            // during loading.
            EXPECT_EQ(c.maxName, dlg.m_nameLimit);   // loading limited the edit
        }
    }
}

TEST(FwDialog, MissingTemplateGivesMinusOne)
{
    // A template ID for which the test expects no template to be found, so DoModal fails with -1
    // and no window is made.
    CDialog dlg(4242);
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_EQ(NULL, dlg.m_hWnd);
}

class CModelessDlg : public CDataDlg {
protected:
    // An empty handler, so no script runs. The inherited OnInitDialog still starts the timer, but
    // its ticks do nothing here.
    void OnTimer(UINT_PTR) override {}
};

TEST(FwDialog, ModelessDialogGetsItsKeyboardThroughThePumpAndIgnoresOkAndCancel)
{
    // An application object is needed so that PumpMessage sends messages through the framework's
    // translation step.
    CWinApp app;
    CModelessDlg dlg;
    // Create makes a modeless dialog from the same template and returns once the window exists,
    // without running a loop.
    ASSERT_TRUE(dlg.Create(IDD_FW_DATA));
    EXPECT_FALSE(dlg.IsModal());
    EXPECT_EQ("Bob", fwtest::WindowText(::GetDlgItem(dlg.m_hWnd, IDC_FW_NAME)));   // OnInitDialog ran
    dlg.ShowWindow(SW_SHOW);
    HWND hName = ::GetDlgItem(dlg.m_hWnd, IDC_FW_NAME);
    ::SetFocus(hName);
    // The Tab check below depends on the name edit having focus, so a failure here stops the test.
    ASSERT_EQ(hName, ::GetFocus());

    // Tab reaches the dialog only through PreTranslateMessage (IsDialogMessage).
    ::PostMessageA(hName, WM_KEYDOWN, VK_TAB, 0);
    // Pumps through the application, so the dialog's PreTranslateMessage can turn the posted Tab
    // into a move to the next control. DispatchMessage alone would not do this.
    ASSERT_TRUE(app.PumpMessage());
    EXPECT_EQ(::GetDlgItem(dlg.m_hWnd, IDC_FW_NUMBER), ::GetFocus());

    // OK reads the controls but a modeless dialog stays; DestroyWindow ends it.
    dlg.SetDlgItemText(IDC_FW_NUMBER, "12");
    // Sent, so it finishes before the next line. OK saves the controls, putting 12 into m_nNumber,
    // but unlike the modal case neither OK nor Cancel closes the window.
    dlg.SendMessage(WM_COMMAND, IDOK);
    dlg.SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_EQ(12, dlg.m_nNumber);
    EXPECT_TRUE(dlg.IsWindowVisible());
    // Only DestroyWindow ends a modeless dialog, and it also detaches the object.
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(NULL, dlg.m_hWnd);
}

// ---------------------------------------------------------------------------------------------
// Property sheets.

std::vector<std::string> g_log;

// Logs each page handler under the page's name into g_log, then calls the base so the page still
// behaves normally. OnOK and OnCancel only log.
class CLogPage : public CPropertyPage {
public:
    // The name prefixes every log entry this page writes.
    CLogPage(UINT nIDTemplate, const char* name) : CPropertyPage(nIDTemplate), m_name(name) {}
    std::string m_name;

protected:
    BOOL OnInitDialog() override
    {
        g_log.push_back(m_name + " OnInitDialog");
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override
    {
        g_log.push_back(m_name + " OnSetActive");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        g_log.push_back(m_name + " OnKillActive");
        return CPropertyPage::OnKillActive();
    }
    void OnOK() override { g_log.push_back(m_name + " OnOK"); }
    void OnCancel() override { g_log.push_back(m_name + " OnCancel"); }
};

// The second page binds an edit and an owner-drawn button that draws itself.
class CControlPage : public CLogPage {
public:
    // The template's own title gives this page its tab text, "Second" in the expected tabs.
    CControlPage() : CLogPage(IDD_FW_PAGE2, "page2") {}
    // A 16-byte buffer, loaded into the edit when the page is created; the sheet's timer reads it
    // back as "page two".
    char m_szText[16] = "page two";
    // Attached by DDX_Control when the page is created. The test expects its handle to be NULL
    // again after DoModal.
    CSelfDrawnButton m_button;

protected:
    // DDX_Control attaches the button object to the existing control with that ID, so the
    // control's reflected draws reach the object.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_FW_PAGE_BUTTON, m_button);
        DDX_Text(pDX, IDC_FW_PAGE_EDIT, m_szText, sizeof(m_szText));
    }
};

// Instead of a PSBTN_ button: the Enter key in the second page's edit.
const UINT kPressEnter = 1000;

// A sheet scripted by its timer. The first tick switches to the second page; the next tick reads
// the tabs and the edit, redraws the button and presses the chosen button.
class CTestSheet : public CPropertySheet {
public:
    // The pages are not owned: the caller adds them with AddPage and keeps them alive until after
    // DoModal.
    CTestSheet(CLogPage* pFirst, CControlPage* pSecond, UINT button)
        : CPropertySheet("Test Sheet"), m_pFirst(pFirst), m_pSecond(pSecond), m_nButton(button)
    {
    }

    std::vector<std::string> m_tabs;
    std::string m_editText;
    int m_nPagesAtInit = 0;
    // Records whether both pages' windows still existed when DestroyWindow began, before the base
    // tears down the sheet.
    bool m_bPagesAliveAtDestroy = false;

    BOOL DestroyWindow() override
    {
        g_log.push_back("sheet DestroyWindow");
        // Checked before calling the base, which destroys the sheet and, after it, the pages.
        m_bPagesAliveAtDestroy = ::IsWindow(m_pFirst->m_hWnd) && ::IsWindow(m_pSecond->m_hWnd);
        return CPropertySheet::DestroyWindow();
    }

protected:
    BOOL OnInitDialog() override
    {
        // The base runs first and creates only the first page; its OnInitDialog and OnSetActive
        // are logged before "sheet OnInitDialog".
        BOOL result = CPropertySheet::OnInitDialog();
        g_log.push_back("sheet OnInitDialog");
        m_nPagesAtInit = GetPageCount();
        SetTimer(1, 10);
        return result;
    }
    void OnTimer(UINT_PTR nIDEvent) override
    {
        if (m_step == 0) {
            g_log.push_back("switch");
            // Page index 1. Switching deactivates the first page and creates the second one only
            // now, which logs page1 OnKillActive, page2 OnInitDialog and page2 OnSetActive in that
            // order.
            SetActivePage(1);
            m_step = 1;
            return;
        }
        // Every tick after the first does the rest once and stops the timer.
        KillTimer(nIDEvent);
        ReadTabs();
        m_editText = fwtest::WindowText(::GetDlgItem(m_pSecond->m_hWnd, IDC_FW_PAGE_EDIT));
        // Clearing before the forced redraw leaves only the draws that this redraw caused; the
        // test expects exactly one.
        m_pSecond->m_button.m_draws.clear();
        m_pSecond->m_button.RedrawWindow();
        g_log.push_back("press");
        // Pressing Enter in the edit is expected to end the sheet like OK, through keyboard
        // handling instead of PSM_PRESSBUTTON.
        if (m_nButton == kPressEnter) {
            HWND hEdit = ::GetDlgItem(m_pSecond->m_hWnd, IDC_FW_PAGE_EDIT);
            ::SetFocus(hEdit);
            ::PostMessageA(hEdit, WM_KEYDOWN, VK_RETURN, 0);
            return;
        }
        // Sent, so the press is recorded before OnTimer returns. For OK the active page gets
        // OnKillActive and then each page gets OnOK in page order; for Cancel each page only gets
        // OnCancel.
        SendMessage(PSM_PRESSBUTTON, m_nButton);
        PostMessage(WM_NULL);   // the sheet notices the press with the next message
    }

private:
    // Reads each tab's caption with TCM_GETITEMA into a 64-byte buffer, so any caption beyond 63
    // characters would be cut.
    void ReadTabs()
    {
        HWND hTab = GetTabControl();
        for (int i = 0; i < TabCtrl_GetItemCount(hTab); i++) {
            char text[64] = "";
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            ::SendMessageA(hTab, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            m_tabs.push_back(text);
        }
    }

    CLogPage* m_pFirst;
    CControlPage* m_pSecond;
    UINT m_nButton;
    int m_step = 0;
};

// The log proves that each page is created only when it is first shown, and that the sheet ends
// through DestroyWindow while its pages still exist.
TEST(FwPropertySheet, PagesAreMadeWhenShownAndTheSheetEndsWithItsButtons)
{
    struct Case {
        UINT button;
        INT_PTR result;
        std::vector<std::string> ending;
    };
    // Each case appends its own ending to the shared log prefix. Cancel skips OnKillActive, and
    // Enter in the edit ends the same way as OK.
    const Case cases[] = {
        { PSBTN_OK, IDOK, { "page2 OnKillActive", "page1 OnOK", "page2 OnOK", "sheet DestroyWindow" } },
        { PSBTN_CANCEL, IDCANCEL, { "page1 OnCancel", "page2 OnCancel", "sheet DestroyWindow" } },
        { kPressEnter, IDOK, { "page2 OnKillActive", "page1 OnOK", "page2 OnOK", "sheet DestroyWindow" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        g_log.clear();
        CLogPage first(IDD_FW_PAGE1, "page1");
        // This caption replaces the first page's template title on its tab.
        first.SetCaption("First (3)");
        CControlPage second;
        CTestSheet sheet(&first, &second, c.button);
        // PSH_NOAPPLYNOW is set in the header before DoModal builds the sheet from it, so the
        // sheet shows no Apply button.
        sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
        sheet.AddPage(&first);
        sheet.AddPage(&second);
        // AddPage only records the pages; no page window exists yet.
        EXPECT_EQ(2, sheet.GetPageCount());

        EXPECT_EQ(c.result, sheet.DoModal());

        std::vector<std::string> expected = { "page1 OnInitDialog", "page1 OnSetActive", "sheet OnInitDialog",
                                              "switch", "page1 OnKillActive", "page2 OnInitDialog",
                                              "page2 OnSetActive", "press" };
        expected.insert(expected.end(), c.ending.begin(), c.ending.end());
        EXPECT_EQ(expected, g_log);
        EXPECT_EQ(2, sheet.m_nPagesAtInit);
        EXPECT_EQ((std::vector<std::string>{ "First (3)", "Second" }), sheet.m_tabs);
        EXPECT_EQ("page two", sheet.m_editText);
        // The page's owner-drawn button drew itself through reflection from the page.
        ASSERT_EQ(1u, second.m_button.m_draws.size());
        EXPECT_EQ(static_cast<UINT>(IDC_FW_PAGE_BUTTON), second.m_button.m_draws[0].CtlID);
        // The pages were alive when the sheet's DestroyWindow started, yet every window, including
        // the button's, is gone once DoModal returns.
        EXPECT_TRUE(sheet.m_bPagesAliveAtDestroy);
        EXPECT_EQ(NULL, sheet.m_hWnd);
        EXPECT_EQ(NULL, first.m_hWnd);
        EXPECT_EQ(NULL, second.m_hWnd);
        EXPECT_EQ(NULL, second.m_button.m_hWnd);
    }
}

// Counts the rounds of idle work and the messages that may start one.
class CRoundCountingApp : public CWinApp {
public:
    // Rounds of idle work. Each OnIdle call with count 0 begins a new round.
    int m_nRounds = 0;
    // Messages that the base IsIdleMessage accepted as able to start another round.
    int m_nStarters = 0;

    BOOL OnIdle(LONG count) override
    {
        if (count == 0)
            m_nRounds++;
        return CWinApp::OnIdle(count);
    }
    BOOL IsIdleMessage(const MSG* pMsg) override
    {
        // The base decides; the override only counts its TRUE answers.
        BOOL starts = CWinApp::IsIdleMessage(pMsg);
        if (starts)
            m_nStarters++;
        return starts;
    }
};

// Cancels itself after a few timer ticks.
class CTickingSheet : public CPropertySheet {
public:
    CTickingSheet() : CPropertySheet("Ticking") {}

protected:
    BOOL OnInitDialog() override
    {
        BOOL result = CPropertySheet::OnInitDialog();
        SetTimer(1, 10);
        return result;
    }
    void OnTimer(UINT_PTR nIDEvent) override
    {
        // The first four 10 ms ticks do nothing. On the fifth the sheet cancels itself, so it
        // stays up long enough to paint and idle.
        if (++m_nTicks < 5)
            return;
        KillTimer(nIDEvent);
        SendMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
        // Wakes the sheet's loop so it notices the Cancel press, as in CTestSheet.
        PostMessage(WM_NULL);
    }

private:
    int m_nTicks = 0;
};

// Counts WM_PAINT messages taken off this thread's queue while the hook is installed.
int g_nPaintsTaken = 0;

LRESULT CALLBACK CountPaintsTaken(int code, WPARAM wParam, LPARAM lParam)
{
    // For WH_GETMESSAGE, wParam is PM_REMOVE only when the message is being removed, so peeks that
    // leave a paint in the queue are not counted.
    if (code == HC_ACTION && wParam == PM_REMOVE && reinterpret_cast<MSG*>(lParam)->message == WM_PAINT)
        g_nPaintsTaken++;
    return ::CallNextHookEx(NULL, code, wParam, lParam);
}

// The sheet's loop is the application's: idle work runs while the sheet shows, and only a
// message that means something starts a new round - the sheet's many paint messages do not.
TEST(FwPropertySheet, IdleWorkWhileTheSheetShowsFollowsTheLoopsRules)
{
    CRoundCountingApp app;
    CLogPage page(IDD_FW_PAGE1, "page1");
    CTickingSheet sheet;
    sheet.AddPage(&page);
    g_nPaintsTaken = 0;
    // The hook is installed for this thread only, and only around DoModal.
    HHOOK hook = ::SetWindowsHookExA(WH_GETMESSAGE, CountPaintsTaken, NULL, ::GetCurrentThreadId());
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    ::UnhookWindowsHookEx(hook);
    // Shows that paints did pass through the sheet's loop.
    EXPECT_GT(g_nPaintsTaken, 0);
    EXPECT_GE(app.m_nRounds, 1);
    // The first round needs no starter and every later round needs one, so rounds exceed starters
    // by at most one. If paints started rounds, this bound could fail.
    EXPECT_LE(app.m_nRounds, app.m_nStarters + 1);
}

TEST(FwPropertySheet, SheetWithoutPagesIsNotShown)
{
    // With no pages added, DoModal gives -1 and never makes a window.
    CPropertySheet sheet("Empty");
    EXPECT_EQ(0, sheet.GetPageCount());
    EXPECT_EQ(-1, sheet.DoModal());
    EXPECT_EQ(NULL, sheet.m_hWnd);
}

} // namespace
