#pragma once
// CWnd: a C++ object attached to a window. How a message reaches a handler is told at the top
// of fw/wnd.cpp; in short: every attached window's procedure is AfxWndProc, which calls the
// object's virtual WindowProc, which first offers control notifications to the control's own
// object (OnChildNotify, "reflection") and then calls the virtual On... handler of the message.
// A class handles a message by overriding its On... handler, or, for messages without one, by
// overriding WindowProc and calling the base class for everything else.
#include <windows.h>
#include <commctrl.h>

// Id of a frame's main child window (its view); the frame keeps it sized to its client area.
#define AFX_IDW_PANE_FIRST 0xE900

class CWnd;

// Registers (once) a window class whose procedure is AfxWndProc and returns its name. The name
// stays valid for the life of the process.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = NULL, HBRUSH background = NULL,
                                HICON icon = NULL);

// The window procedure of every attached window and the dialog procedures of CDialog and
// CPropertyPage windows (see fw/wnd.cpp).
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AfxDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AfxPropPageDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Offers a message taken from the queue to PreTranslateMessage of its window and that window's
// parents and owners, innermost first. TRUE: one of them handled it; do not dispatch it.
BOOL AfxPreTranslateMessage(MSG* pMsg);

// While an object of this class lives, the next window of class `className` that this thread
// creates is attached to `pWnd` the moment it exists (before its first message). CreateEx uses
// it; so do CDialog and CPropertySheet, whose windows the dialog manager creates.
class CWndCreateHook {
public:
    CWndCreateHook(CWnd* pWnd, const char* className);
    ~CWndCreateHook();
    CWndCreateHook(const CWndCreateHook&) = delete;
    CWndCreateHook& operator=(const CWndCreateHook&) = delete;

    // Whether the window appeared (and was attached) so far.
    bool Attached() const;

private:
    CWnd* m_pWnd;
    CWnd* m_pPrevWnd;
    const char* m_pPrevClass;
    bool m_bInstalledHook;
};

class CWnd {
public:
    HWND m_hWnd;

    CWnd();
    // Destroys a window that is still attached (its derived-class handlers no longer run then).
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // --- Attaching objects and windows ---
    // The object attached to hWnd, or else a temporary object for it that lives until this
    // thread's next idle time (CWinApp::OnIdle); NULL for NULL or a handle that is no window.
    static CWnd* FromHandle(HWND hWnd);
    // The object attached to hWnd, or NULL.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Frees this thread's temporary objects (idle processing and thread ends do it).
    static void DeleteTempMap();
    HWND GetSafeHwnd() const { return m_hWnd; }
    BOOL Attach(HWND hWnd);
    HWND Detach();
    // Attaches and routes the window's messages through this object; what the object does not
    // handle goes to the window's original procedure (for example BUTTON's).
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // --- Creation and destruction ---
    virtual BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName,
                          DWORD style, int x, int y, int width, int height, HWND hWndParent,
                          HMENU hMenuOrId, LPVOID lpParam = NULL);
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                  const RECT& rect, CWnd* pParent, UINT nID, LPVOID lpParam = NULL);
    // A child window (WS_CHILD is added).
    virtual BOOL Create(const char* className, const char* windowName, DWORD style,
                        const RECT& rect, CWnd* pParent, UINT nID);
    // Last chance to change class, styles, position or menu; FALSE cancels the creation.
    // Whenever a creation fails, PostNcDestroy has run (also when no window ever existed), and
    // an object that was the application's main window is no longer.
    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
    virtual BOOL DestroyWindow();

    // --- Message handling (fw/wnd.cpp) ---
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // What happens to a message nobody handles: the original procedure of a subclassed window,
    // otherwise the system's default.
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Sends the message being handled to DefWindowProc; the base On... handlers do this.
    LRESULT Default();
    // Sees queued messages for this window and its children before they are dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // A notification the parent got from this control (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
    // WM_MEASUREITEM, WM_CTLCOLOR...). TRUE with *pResult: handled, the parent does not see it.
    // The default draws and measures owner-drawn controls through DrawItem and MeasureItem.
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // Called after the window is gone and the object detached; objects made with new that
    // should die with their window delete themselves here.
    virtual void PostNcDestroy();

    // WM_COMMAND and WM_NOTIFY handlers; public so that a frame can offer commands to its
    // view first:  CWnd& view = m_wndView; if (view.OnCommand(nID, nCode, hWndCtl)) return TRUE;
    // TRUE: handled. hWndCtl is NULL for menus and accelerators.
    virtual BOOL OnCommand(UINT nID, UINT nCode, HWND hWndCtl);
    // TRUE: handled, with the answer in *pResult.
    virtual BOOL OnNotify(NMHDR* pNMHDR, LRESULT* pResult);

    // --- Thin wrappers ---
    BOOL SetWindowText(const char* text);
    int GetWindowText(char* buffer, int size) const;
    int GetWindowTextLength() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    BOOL MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT flags);
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(const RECT* rect = NULL, HRGN region = NULL,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT elapse, TIMERPROC proc = NULL);
    BOOL KillTimer(UINT_PTR nIDEvent);
    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ScreenToClient(POINT* point) const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // Removes and adds style bits; with flags (SWP_...) also makes the frame notice.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    void SetFont(HFONT font, BOOL redraw = TRUE);
    HFONT GetFont() const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    BOOL SetMenu(HMENU menu);
    CWnd* SetFocus();
    // Centres over the owner (or parent) when it is visible, otherwise on the work area.
    void CenterWindow(CWnd* pAlternateOwner = NULL);
    int MessageBox(const char* text, const char* caption = NULL, UINT type = MB_OK);
    void SetDlgItemText(int nID, const char* text);
    int GetDlgItemText(int nID, char* buffer, int size) const;

    // The window that should own a message box or modal dialog shown for pParent (or, with
    // NULL, for the application): a top-level window - the main window's active popup, or,
    // before there is a main window, this thread's active window.
    static HWND GetSafeOwner(CWnd* pParent = NULL);

protected:
    // --- Handlers, called by WindowProc. Each default passes the message on (Default()). ---
    virtual int OnCreate(LPCREATESTRUCTA lpCreateStruct);    // -1 makes the creation fail
    virtual void OnDestroy();
    // Detaches the object and calls PostNcDestroy; an override must call it last.
    virtual void OnNcDestroy();
    virtual void OnClose();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(HDC hDC);
    virtual void OnTimer(UINT_PTR nIDEvent);
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);
    virtual void OnLButtonDblClk(UINT flags, POINT point);
    virtual void OnMouseMove(UINT flags, POINT point);
    virtual BOOL OnSetCursor(HWND hWndUnder, UINT hitTest, UINT mouseMsg);
    virtual void OnCaptureChanged(HWND hWndNew);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnKeyDown(UINT vk, UINT repeatCount, UINT flags);
    // ctlType: CTLCOLOR_EDIT, CTLCOLOR_STATIC, CTLCOLOR_DLG, ...
    virtual HBRUSH OnCtlColor(HDC hDC, HWND hWndCtl, UINT ctlType);
    // Owner-drawn items of controls that draw themselves never come here (see OnChildNotify).
    virtual void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // Dialog windows only; TRUE lets the dialog manager set the focus.
    virtual BOOL OnInitDialog();
    virtual void OnActivate(UINT state, HWND hWndOther, BOOL minimized);
    virtual void OnSetFocus(HWND hWndOld);
    virtual void OnNcPaint();

    WNDPROC m_pfnSuper;    // original procedure of a subclassed window, else NULL

    // Creation failed before a window existed: what the window's end would have done.
    void CreationFailed();

private:
    BOOL ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
};
