// The framework layer: windows and their handlers, reflection, frames, the application's
// message loop, message boxes, threads and sockets - on real windows under Wine.
#include <winsock2.h>

#include "fw/fw.h"
#include "res/resource.h"
#include "tests/fw_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using fwtest::CSelfDrawnButton;

namespace {

// Gets and dispatches messages until done() holds. GetMessage returning 0 for WM_QUIT or -1 for an
// error also stops it. The application's PreTranslateMessage is not involved.
template <class Done>
void PumpUntil(Done done)
{
    MSG msg;
    while (!done() && ::GetMessageA(&msg, NULL, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

const char* PlainClass()
{
    // Returns the name of a framework window class with no class styles and the standard arrow
    // cursor, for CreateEx.
    return AfxRegisterWndClass(0, ::LoadCursorA(NULL, IDC_ARROW));
}

// Records the handlers it gets, in order.
class CRecordingWnd : public CWnd {
public:
    // Handler names in the order they ran.
    std::vector<std::string> m_calls;
    std::vector<UINT> m_messages;   // every message WindowProc saw
    // -1 makes OnCreate refuse the creation; any other value lets the base run.
    int m_nCreateResult = 0;
    bool m_bRefusePreCreate = false;
    // Captured inside OnCreate, to show that the object was already attached when WM_CREATE
    // arrived.
    HWND m_hWndInCreate = NULL;
    CWnd* m_pFoundInCreate = NULL;

    // Records every message before normal dispatch, from WM_NCCREATE to the final WM_NCDESTROY.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        m_messages.push_back(msg);
        return CWnd::WindowProc(msg, wParam, lParam);
    }

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override
    {
        return m_bRefusePreCreate ? FALSE : CWnd::PreCreateWindow(cs);
    }

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override
    {
        m_calls.push_back("OnCreate");
        m_hWndInCreate = m_hWnd;
        // Looks in the permanent map, which holds this object only if it was attached before
        // WM_CREATE.
        m_pFoundInCreate = FromHandlePermanent(m_hWnd);
        if (m_nCreateResult == -1)
            return -1;
        return CWnd::OnCreate(lpCreateStruct);
    }
    BOOL OnCommand(UINT nID, UINT nCode, HWND hWndCtl) override
    {
        m_calls.push_back("OnCommand " + std::to_string(nID) + " " + std::to_string(nCode));
        // A command with no control window counts as handled; control notifications go on to the
        // base.
        return hWndCtl == NULL ? TRUE : CWnd::OnCommand(nID, nCode, hWndCtl);
    }
    void OnTimer(UINT_PTR nIDEvent) override
    {
        m_calls.push_back("OnTimer " + std::to_string(nIDEvent));
        // Killed on the first tick, so "OnTimer 7" is logged only once.
        KillTimer(nIDEvent);
    }
    void OnClose() override
    {
        m_calls.push_back("OnClose");
        CWnd::OnClose();   // the default destroys the window
    }
    void OnDestroy() override
    {
        m_calls.push_back("OnDestroy");
        CWnd::OnDestroy();
    }
    // Only logs and does not delete, because the test objects live on the stack.
    void PostNcDestroy() override { m_calls.push_back("PostNcDestroy"); }
};

// Linear search for an exact entry.
bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    for (const std::string& c : calls)
        if (c == call)
            return true;
    return false;
}

TEST(FwWindow, HandlersRunInLifeOrderAndTheObjectIsDetachedAtTheEnd)
{
    CRecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, PlainClass(), "Recording", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL));
    HWND hWnd = wnd.m_hWnd;
    // Attached before its first message, so even WM_NCCREATE and WM_CREATE reached the object.
    EXPECT_EQ(hWnd, wnd.m_hWndInCreate);
    EXPECT_EQ(&wnd, wnd.m_pFoundInCreate);
    ASSERT_FALSE(wnd.m_messages.empty());
    EXPECT_TRUE(std::find(wnd.m_messages.begin(), wnd.m_messages.end(), static_cast<UINT>(WM_NCCREATE)) !=
                wnd.m_messages.end());
    EXPECT_EQ(&wnd, CWnd::FromHandle(hWnd));

    ::SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(42, 0), 0);
    wnd.SetTimer(7, 1);
    PumpUntil([&] { return Contains(wnd.m_calls, "OnTimer 7"); });
    wnd.PostMessage(WM_CLOSE);
    // WM_CLOSE goes through OnClose, whose default destroys the window; the loop runs until the
    // object is detached.
    PumpUntil([&] { return wnd.m_hWnd == NULL; });

    const std::vector<std::string> expected = { "OnCreate", "OnCommand 42 0", "OnTimer 7", "OnClose",
                                                "OnDestroy", "PostNcDestroy" };
    EXPECT_EQ(expected, wnd.m_calls);
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(NULL, CWnd::FromHandlePermanent(hWnd));
    EXPECT_EQ(NULL, CWnd::FromHandle(hWnd));
    // WM_NCDESTROY was the last message the object saw before it was detached.
    EXPECT_EQ(static_cast<UINT>(WM_NCDESTROY), wnd.m_messages.back());
}

TEST(FwWindow, OnCreateReturningMinusOneFailsTheCreation)
{
    CRecordingWnd wnd;
    wnd.m_nCreateResult = -1;
    EXPECT_FALSE(wnd.CreateEx(0, PlainClass(), "Refused", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL));
    EXPECT_EQ(NULL, wnd.m_hWnd);
    // OnCreate did run with a real handle, and that window was destroyed because OnCreate returned
    // -1.
    ASSERT_NE(static_cast<HWND>(NULL), wnd.m_hWndInCreate);
    EXPECT_FALSE(::IsWindow(wnd.m_hWndInCreate));
    EXPECT_EQ(NULL, CWnd::FromHandlePermanent(wnd.m_hWndInCreate));
    EXPECT_EQ("PostNcDestroy", wnd.m_calls.back());
    // The object can be used again.
    wnd.m_nCreateResult = 0;
    // After a refused creation the same object can create a new window.
    EXPECT_TRUE(wnd.CreateEx(0, PlainClass(), "Accepted", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL));
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(NULL, wnd.m_hWnd);
}

TEST(FwWindow, RefusedPreCreateWindowEndsLikeADestroyedWindow)
{
    CWinApp app;
    CRecordingWnd wnd;
    wnd.m_bRefusePreCreate = true;
    // Making the window the main window lets the test check that this pointer is cleared when
    // creation fails.
    app.m_pMainWnd = &wnd;
    EXPECT_FALSE(wnd.CreateEx(0, PlainClass(), "Refused", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL));
    // OnCreate never ran; only PostNcDestroy did, just as it would after a destroy.
    EXPECT_EQ(std::vector<std::string>{ "PostNcDestroy" }, wnd.m_calls);
    EXPECT_EQ(NULL, AfxGetMainWnd());
    EXPECT_EQ(NULL, wnd.m_hWnd);
}

TEST(FwWindow, FromHandleGivesTemporaryObjectsForForeignWindowsAndNothingForDeadOnes)
{
    // Created straight through the API, so no framework object is attached to it.
    HWND hForeign = ::CreateWindowExA(0, "STATIC", "foreign", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(static_cast<HWND>(NULL), hForeign);
    CWnd* pTemp = CWnd::FromHandle(hForeign);
    ASSERT_NE(static_cast<CWnd*>(NULL), pTemp);
    EXPECT_EQ(hForeign, pTemp->m_hWnd);
    // The same temporary object is returned for as long as the temporary map keeps it.
    EXPECT_EQ(pTemp, CWnd::FromHandle(hForeign));
    EXPECT_EQ(NULL, CWnd::FromHandlePermanent(hForeign));
    char text[32] = "";
    pTemp->GetWindowText(text, sizeof(text));
    EXPECT_STREQ("foreign", text);
    // Deleting the temporary map frees only the wrapper objects.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(::IsWindow(hForeign));   // temporaries never destroy the window they wrap

    ::DestroyWindow(hForeign);
    // Once the window is dead, no wrapper is made for it.
    EXPECT_EQ(NULL, CWnd::FromHandle(hForeign));
    EXPECT_EQ(NULL, CWnd::FromHandle(NULL));
}

TEST(FwWindow, DestroyingTheObjectDestroysItsWindow)
{
    HWND hWnd;
    {
        // The object's destructor destroys the window if it still exists when the object leaves
        // scope.
        CWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, PlainClass(), "Scoped", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
        hWnd = wnd.m_hWnd;
    }
    EXPECT_FALSE(::IsWindow(hWnd));
}

class CParentWnd : public CWnd {
public:
    std::vector<UINT> m_drawnIds;      // OnDrawItem calls the parent got itself
    std::vector<std::string> m_commands;

protected:
    // Reached only for owner-drawn controls whose objects did not take the reflected WM_DRAWITEM
    // themselves.
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) override
    {
        m_drawnIds.push_back(static_cast<UINT>(nIDCtl));
        CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
    }
    BOOL OnCommand(UINT nID, UINT nCode, HWND hWndCtl) override
    {
        m_commands.push_back(std::to_string(nID) + " " + std::to_string(nCode));
        return CWnd::OnCommand(nID, nCode, hWndCtl);
    }
};

class FwReflection : public ::testing::Test {
protected:
    // Each test gets a fresh visible top-level parent, which is destroyed again in TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, PlainClass(), "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                      300, 200, NULL, NULL));
    }
    void TearDown() override { m_parent.DestroyWindow(); }

    // Creates a raw owner-drawn button, 60 by 20, as a child of the parent with the given ID and
    // with no object attached.
    HWND MakeOwnerDrawnButton(UINT nID, int left)
    {
        return ::CreateWindowExA(0, "BUTTON", "button", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, left, 10, 60, 20,
                                 m_parent.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), NULL, NULL);
    }

    CParentWnd m_parent;
};

TEST_F(FwReflection, SubclassedOwnerDrawnButtonDrawsItselfAndTheParentDrawsTheOthers)
{
    HWND hAttached = MakeOwnerDrawnButton(1234, 10);
    HWND hPlain = MakeOwnerDrawnButton(1235, 100);
    ASSERT_TRUE(hAttached != NULL && hPlain != NULL);
    CSelfDrawnButton button;
    // Finds the child by its ID and attaches the object by replacing its window procedure, so the
    // parent's WM_DRAWITEM for it is reflected to the button.
    ASSERT_TRUE(button.SubclassDlgItem(1234, &m_parent));
    EXPECT_EQ(hAttached, button.m_hWnd);

    button.m_draws.clear();
    m_parent.m_drawnIds.clear();
    ::RedrawWindow(hAttached, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    ::RedrawWindow(hPlain, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);

    ASSERT_EQ(1u, button.m_draws.size());
    EXPECT_EQ(1234u, button.m_draws[0].CtlID);
    EXPECT_EQ(static_cast<UINT>(ODT_BUTTON), button.m_draws[0].CtlType);
    EXPECT_EQ(hAttached, button.m_draws[0].hwndItem);
    // Only the unattached button, 1235, was drawn by the parent.
    EXPECT_EQ(std::vector<UINT>{ 1235u }, m_parent.m_drawnIds);   // the unattached one only

    // Returns the handle and restores the original procedure. After that the parent draws 1234
    // itself, which makes two entries, while the button's count stays at one.
    EXPECT_EQ(hAttached, button.UnsubclassWindow());
    EXPECT_EQ(NULL, CWnd::FromHandlePermanent(hAttached));
    ::RedrawWindow(hAttached, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(1u, button.m_draws.size());
    EXPECT_EQ(2u, m_parent.m_drawnIds.size());
}

TEST_F(FwReflection, ButtonCreatedThroughCreateKeepsItsBehaviourAndReflectsToItself)
{
    CSelfDrawnButton button;
    RECT rect = { 10, 10, 70, 30 };
    // The "BUTTON" class keeps the standard button procedure behind the object, so the control
    // still clicks and notifies.
    ASSERT_TRUE(button.Create("BUTTON", "made", WS_VISIBLE | BS_OWNERDRAW, rect, &m_parent, 77));
    EXPECT_EQ(&button, CWnd::FromHandlePermanent(::GetDlgItem(m_parent.m_hWnd, 77)));
    button.m_draws.clear();
    button.RedrawWindow();
    ASSERT_EQ(1u, button.m_draws.size());
    EXPECT_EQ(77u, button.m_draws[0].CtlID);

    // Clicks still work through the button's own procedure and reach the parent...
    button.SendMessage(BM_CLICK);
    // BM_CLICK makes the button send BN_CLICKED, code 0, with ID 77 to its parent.
    EXPECT_EQ(std::vector<std::string>{ "77 0" }, m_parent.m_commands);
    // ...unless the button's object takes its notification first.
    button.m_bTakeClicks = true;
    button.SendMessage(BM_CLICK);
    // The count is unchanged, because the object consumed the second click's notification.
    EXPECT_EQ(1u, m_parent.m_commands.size());
    EXPECT_TRUE(Contains(m_parent.m_commands, "77 0"));
}

// ---------------------------------------------------------------------------------------------
// Frame window.

int g_nFramesAlive = 0;

// Counts live frames in the constructor and destructor, so the test can see that the frame deleted
// itself.
class CTestFrame : public CFrameWnd {
public:
    CTestFrame() { g_nFramesAlive++; }
    ~CTestFrame() override { g_nFramesAlive--; }

    DWORD m_dwExStyleSeen = 0;
    // A child view with ID AFX_IDW_PANE_FIRST, which the frame keeps sized to its client area.
    CWnd m_view;

    // Records the extended style that the base prepared, which the test expects to include
    // WS_EX_CLIENTEDGE, then strips that style and fixes the size at 300 by 200.
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override
    {
        BOOL ok = CFrameWnd::PreCreateWindow(cs);
        m_dwExStyleSeen = cs.dwExStyle;
        cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
        cs.cx = 300;
        cs.cy = 200;
        return ok;
    }

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override
    {
        if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
            return -1;
        RECT empty = { 0, 0, 0, 0 };
        // The empty rectangle shows that the frame's layout sizes the view, not the creation call.
        return m_view.Create(NULL, "view", WS_VISIBLE, empty, this, AFX_IDW_PANE_FIRST) ? 0 : -1;
    }
};

class CEmptyApp : public CWinApp {};

TEST(FwFrame, LoadFrameTakesTitleFromResourcesSizesItsViewAndEndsTheLoopWhenClosed)
{
    CEmptyApp app;
    // Allocated on the heap, because the frame deletes itself when it is destroyed.
    CTestFrame* pFrame = new CTestFrame;
    app.m_pMainWnd = pFrame;
    // The resource ID supplies the title. FWS_ADDTOTITLE is a framework flag, and the test checks
    // that it does not reach the window's style.
    ASSERT_TRUE(pFrame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, NULL));
    EXPECT_TRUE(pFrame->m_dwExStyleSeen & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(pFrame->GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(pFrame->GetStyle() & FWS_ADDTOTITLE);
    char title[64] = "";
    pFrame->GetWindowText(title, sizeof(title));
    EXPECT_STREQ("Sentrova", title);

    RECT client, view;
    pFrame->GetClientRect(&client);
    pFrame->m_view.GetClientRect(&view);
    EXPECT_GT(client.right, 0);
    EXPECT_EQ(client.right, view.right);
    EXPECT_EQ(client.bottom, view.bottom);
    // Resizing the frame makes its layout fit the view to the new client area.
    pFrame->MoveWindow(0, 0, 400, 300);
    pFrame->GetClientRect(&client);
    pFrame->m_view.GetClientRect(&view);
    EXPECT_EQ(client.right, view.right);
    EXPECT_EQ(client.bottom, view.bottom);

    pFrame->PostMessage(WM_CLOSE);
    // Closing the main frame destroys it, and Run then ends with 0 and clears the main-window
    // pointer.
    EXPECT_EQ(0, app.Run());
    EXPECT_EQ(0, g_nFramesAlive);   // the frame deleted itself
    EXPECT_EQ(NULL, AfxGetMainWnd());
}

// ---------------------------------------------------------------------------------------------
// The application object and its message loop.

class CIdleApp : public CWinApp {
public:
    std::vector<LONG> m_idleCounts;
    int m_nRounds = 0;
    int m_nExitCalls = 0;

    // Returns TRUE for counts 0 and 1, so Run asks again with the next count. At 2 it returns
    // FALSE and the round ends, which gives 0, 1, 2 for each round.
    BOOL OnIdle(LONG count) override
    {
        m_idleCounts.push_back(count);
        CWinApp::OnIdle(count);
        if (count < 2)
            return TRUE;
        // End of a round: the first one is followed by a message, the second one quits.
        if (++m_nRounds == 1)
            ::PostThreadMessageA(::GetCurrentThreadId(), WM_APP, 0, 0);
        else
            ::PostQuitMessage(7);
        return FALSE;
    }
    int ExitInstance() override
    {
        m_nExitCalls++;
        return CWinApp::ExitInstance();
    }
};

TEST(FwApp, RunDoesIdleWorkWhenTheQueueIsEmptyAndEndsWithTheQuitCode)
{
    CIdleApp app;
    EXPECT_EQ(&app, AfxGetApp());
    EXPECT_EQ(7, app.Run());
    const std::vector<LONG> expected = { 0, 1, 2, 0, 1, 2 };
    EXPECT_EQ(expected, app.m_idleCounts);
    EXPECT_EQ(1, app.m_nExitCalls);
    // Run stores the quit code in m_nExitCode as well as returning it.
    EXPECT_EQ(7, app.m_nExitCode);
}

// A handler that waits in a nested loop, as the main frame does while the splash shows.
class CNestedPumpWnd : public CWnd {
public:
    int m_nQuitsPumped = 0;
    int m_nIdleCalls = 0;

protected:
    BOOL OnCommand(UINT nID, UINT, HWND) override
    {
        // Only command 1 starts the nested wait.
        if (nID != 1)
            return FALSE;
        ::PostQuitMessage(5);   // arrives while we wait
        bool done = false;
        while (!done) {
            MSG msg;
            // PM_NOREMOVE only checks that something is queued; PumpMessage does the removing and
            // dispatching.
            while (::PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE)) {
                // PumpMessage returns FALSE once it has removed WM_QUIT. A new quit with code 0 is
                // posted so the outer Run also ends, which means the original code 5 is not passed
                // on.
                if (!AfxGetApp()->PumpMessage()) {
                    m_nQuitsPumped++;
                    ::PostQuitMessage(0);
                    done = true;
                    break;
                }
            }
            // Between batches of messages, idle work runs with a rising count until OnIdle returns
            // FALSE.
            for (LONG count = 0; !done && AfxGetApp()->OnIdle(count); count++)
                m_nIdleCalls++;
        }
        return TRUE;
    }
};

TEST(FwApp, NestedPumpLeavesTheQuitMessageForTheOuterLoop)
{
    CEmptyApp app;
    CNestedPumpWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, PlainClass(), "Nested", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
    wnd.PostMessage(WM_COMMAND, 1);
    EXPECT_EQ(0, app.Run());   // the quit posted again, with code 0
    EXPECT_EQ(1, wnd.m_nQuitsPumped);
    wnd.DestroyWindow();
}

// A handler that waits in the framework's loop until its timer has ticked three times, as the
// main frame waits for its splash; a quit may already be waiting when it starts.
class CWaitingWnd : public CWnd {
public:
    bool m_bQuitFirst = false;
    int m_nTicks = 0;
    // Starts at FAILED, so a wait that never ran is visible in the result.
    FwPumpEnd m_end = FW_PUMP_FAILED;

protected:
    BOOL OnCommand(UINT nID, UINT, HWND) override
    {
        if (nID != 1)
            return FALSE;
        // Posted before the timer exists, so the quit is queued ahead of any tick.
        if (m_bQuitFirst)
            ::PostQuitMessage(5);
        SetTimer(1, 1);
        // Runs the framework's loop until three ticks have arrived (DONE), or returns QUIT when
        // WM_QUIT comes first. In that case the test expects the outer Run to end with 5, so the
        // quit's code is posted again.
        m_end = FwPumpUntil([this] { return m_nTicks >= 3; });
        KillTimer(1);
        // Only a wait that finished posts its own quit, with code 4.
        if (m_end == FW_PUMP_DONE)
            ::PostQuitMessage(4);
        return TRUE;
    }
    void OnTimer(UINT_PTR) override { m_nTicks++; }
};

TEST(FwApp, NestedLoopEndsWhenItsConditionHoldsOrPassesTheQuitOnWithItsCode)
{
    struct Case {
        bool quitFirst;
        FwPumpEnd end;
        int ticks;
        int runResult;
    };
    const Case cases[] = {
        { false, FW_PUMP_DONE, 3, 4 },
        // WM_QUIT is taken before any timer: the wait ends at once and the outer loop ends too.
        { true, FW_PUMP_QUIT, 0, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quitFirst);
        CEmptyApp app;
        CWaitingWnd wnd;
        wnd.m_bQuitFirst = c.quitFirst;
        ASSERT_TRUE(wnd.CreateEx(0, PlainClass(), "Waiting", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
        wnd.PostMessage(WM_COMMAND, 1);
        EXPECT_EQ(c.runResult, app.Run());
        EXPECT_EQ(c.end, wnd.m_end);
        EXPECT_EQ(c.ticks, wnd.m_nTicks);
        wnd.DestroyWindow();
    }
}

// GetMessage fails (-1) for a filter window that is gone. The loop must end then: the MSG holds
// nothing to dispatch, and asking again would only fail again.
TEST(FwApp, GetMessageFailingEndsTheLoopInsteadOfDispatchingOrSpinning)
{
    CEmptyApp app;
    // A raw window of the plain class, destroyed at once so its handle is no longer valid as a
    // message filter.
    HWND gone = ::CreateWindowExA(0, PlainClass(), "Gone", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(gone != NULL);
    ::DestroyWindow(gone);
    MSG msg;
    // Drains the queue, so nothing left over from the creation is waiting.
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
    }

    // A loop that asked again would end here by its condition instead.
    int checks = 0;
    // The counter is a safeguard. A loop that kept asking would end after 1000 checks with DONE
    // instead of FAILED.
    EXPECT_EQ(FW_PUMP_FAILED, FwPumpUntil([&checks] { return ++checks > 1000; }, gone));
    // FwPumpMessage passes on GetMessage's -1.
    EXPECT_EQ(-1, FwPumpMessage(&msg, gone));
    // The trace of the failure left the reason in place.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), ::GetLastError());
    // Nothing was posted for an outer loop: it would have ended the application.
    EXPECT_FALSE(::PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

class CStartApp : public CWinApp {
public:
    BOOL m_bInitResult = TRUE;
    std::vector<std::string> m_calls;

    BOOL InitInstance() override
    {
        m_calls.push_back("InitInstance");
        // The quit is posted before Run, so Run ends at once and the test expects 3 from
        // FwWinMain.
        if (m_bInitResult)
            ::PostQuitMessage(3);
        return m_bInitResult;
    }
    int Run() override
    {
        m_calls.push_back("Run");
        return CWinApp::Run();
    }
    int ExitInstance() override
    {
        m_calls.push_back("ExitInstance");
        // The 9 shows that after a failed InitInstance, FwWinMain returns ExitInstance's value
        // without calling Run.
        return m_bInitResult ? CWinApp::ExitInstance() : 9;
    }
};

TEST(FwApp, WinMainRunsInitRunAndExitOrEndsAtOnceWhenInitFails)
{
    struct Case {
        BOOL initResult;
        std::vector<std::string> calls;
        int exitCode;
    };
    const Case cases[] = {
        { TRUE, { "InitInstance", "Run", "ExitInstance" }, 3 },
        { FALSE, { "InitInstance", "ExitInstance" }, 9 },
    };
    for (const Case& c : cases) {
        CStartApp app;
        app.m_bInitResult = c.initResult;
        // FwWinMain also records the instance handle that it is given.
        EXPECT_EQ(c.exitCode, FwWinMain(&app, ::GetModuleHandleA(NULL), SW_SHOW));
        EXPECT_EQ(c.calls, app.m_calls);
        EXPECT_EQ(::GetModuleHandleA(NULL), AfxGetInstanceHandle());
    }
}

TEST(FwApp, RegistryKeyIsOnlyRemembered)
{
    CEmptyApp app;
    // The key is stored and returned unchanged; the two calls that follow must not disturb it.
    app.SetRegistryKey("Local AppWizard-Generated Applications");
    app.Enable3dControls();
    AfxEnableControlContainer();
    EXPECT_STREQ("Local AppWizard-Generated Applications", app.GetRegistryKey());
}

// ---------------------------------------------------------------------------------------------
// Message boxes: a timer finds the box among this thread's windows and closes it.

struct BoxSeen {
    bool found = false;
    std::string caption;
    std::string text;
};
// Shared by the timer callback and the test, and reset before each case.
BoxSeen g_box;

// A thread timer callback that fires inside the message box's modal loop. Once a box has been
// found it does nothing, so the box gets only one OK.
void CALLBACK CloseMessageBoxTimer(HWND, UINT, UINT_PTR, DWORD)
{
    HWND hBox = g_box.found ? NULL : fwtest::FindThreadDialog();
    if (hBox == NULL)
        return;
    g_box.found = true;
    g_box.caption = fwtest::WindowText(hBox);
    g_box.text = fwtest::StaticTexts(hBox);
    ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
}

TEST(FwMessageBox, CaptionIsTheApplicationTitle)
{
    struct Case {
        const char* text;
        UINT stringId;
        const char* shown;
    };
    const Case cases[] = {
        { "Something to say.", 0, "Something to say." },
        { NULL, IDS_SOCKETS_INIT_FAILED, "Windows sockets initialization failed." },
    };
    for (const Case& c : cases) {
        g_box = BoxSeen();
        // A 20 ms timer with no window; its callback is dispatched by whatever loop runs on this
        // thread, here the box's loop.
        UINT_PTR timer = ::SetTimer(NULL, 0, 20, CloseMessageBoxTimer);
        // The string-ID overload loads the text from the resources before showing it.
        int result = c.text != NULL ? AfxMessageBox(c.text) : AfxMessageBox(c.stringId);
        ::KillTimer(NULL, timer);
        EXPECT_EQ(IDOK, result);
        EXPECT_TRUE(g_box.found);
        EXPECT_EQ("Sentrova", g_box.caption);
        EXPECT_EQ(c.shown, g_box.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Threads and sockets.

struct ThreadWork {
    int input = 0;
    int output = 0;
    DWORD threadId = 0;
};

// Doubles the input, records which thread ran it, and returns 17 as the thread's exit code.
UINT DoubleIt(LPVOID pParam)
{
    ThreadWork* pWork = static_cast<ThreadWork*>(pParam);
    pWork->output = pWork->input * 2;
    pWork->threadId = ::GetCurrentThreadId();
    return 17;
}

TEST(FwThread, WorkerRunsWithItsParameterAndCanBeWaitedFor)
{
    ThreadWork work;
    work.input = 21;
    // Started suspended, so m_bAutoDelete can be cleared before the thread could finish and delete
    // its object.
    CWinThread* pThread = AfxBeginThread(DoubleIt, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(static_cast<CWinThread*>(NULL), pThread);
    // The object outlives the thread, so the handle stays usable and the test deletes the object
    // itself.
    pThread->m_bAutoDelete = FALSE;
    EXPECT_EQ(0, work.output);   // suspended: nothing has run yet
    pThread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pThread->m_hThread, INFINITE));
    EXPECT_EQ(42, work.output);
    EXPECT_EQ(pThread->m_nThreadID, work.threadId);
    EXPECT_NE(::GetCurrentThreadId(), work.threadId);
    DWORD exitCode = 0;
    ::GetExitCodeThread(pThread->m_hThread, &exitCode);
    EXPECT_EQ(17u, exitCode);
    delete pThread;
}

TEST(FwThread, SelfDeletingWorkerCanBeWaitedForThroughADuplicatedHandle)
{
    ThreadWork work;
    work.input = 5;
    // Left self-deleting. The priority is checked while the thread is still suspended.
    CWinThread* pThread = AfxBeginThread(DoubleIt, &work, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(static_cast<CWinThread*>(NULL), pThread);
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, pThread->GetThreadPriority());
    HANDLE hWait = NULL;
    // Duplicated while the thread is still suspended, because once it runs, the self-deleting
    // object and its handle may disappear.
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), pThread->m_hThread, ::GetCurrentProcess(), &hWait, 0,
                                  FALSE, DUPLICATE_SAME_ACCESS));
    pThread->ResumeThread();   // the object may be gone from here on
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(hWait, INFINITE));
    ::CloseHandle(hWait);
    EXPECT_EQ(10, work.output);
}

struct LabelWork {
    HWND hLabel;
    int step;
};

// Each SetWindowText on the waiting thread's window is a sent message, and it returns only when
// that thread handles it.
UINT SetLabelFromWorker(LPVOID pParam)
{
    LabelWork* pWork = static_cast<LabelWork*>(pParam);
    // Steps 1 to 3, so the label's final text is "Step 3".
    for (pWork->step = 1; pWork->step <= 3; pWork->step++) {
        char text[32];
        wsprintfA(text, "Step %d", pWork->step);
        ::SetWindowTextA(pWork->hLabel, text);   // a message sent to the waiting thread
    }
    return 0;
}

TEST(FwThread, WaitingForAWorkerThatSetsOurWindowsTextsDoesNotDeadlock)
{
    CWnd label;
    ASSERT_TRUE(label.CreateEx(0, "STATIC", "Idle", WS_POPUP, 0, 0, 100, 20, NULL, NULL));
    LabelWork work = { label.m_hWnd, 0 };
    CWinThread* pThread = AfxBeginThread(SetLabelFromWorker, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(static_cast<CWinThread*>(NULL), pThread);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    // The wait handles messages sent to this thread while it blocks, so the worker's three
    // SetWindowText calls complete and the thread can end.
    EXPECT_EQ(WAIT_OBJECT_0, FwWaitHandlingSentMessages(pThread->m_hThread));
    delete pThread;
    EXPECT_EQ("Step 3", fwtest::WindowText(label.m_hWnd));
}

TEST(FwSockets, SocketInitMakesWinsockUsable)
{
    WSADATA data;
    ASSERT_TRUE(AfxSocketInit(&data));
    // Version 1.1 is expected in both bytes.
    EXPECT_EQ(1, LOBYTE(data.wVersion));
    EXPECT_EQ(1, HIBYTE(data.wVersion));
    EXPECT_TRUE(AfxSocketInit());   // a second call is harmless
    // A TCP socket can be made only once Winsock has started.
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(INVALID_SOCKET, s);
    if (s != INVALID_SOCKET)
        ::closesocket(s);
}

} // namespace
