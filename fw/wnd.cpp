// How a message reaches a handler
// ===============================
//
// 0. A queued message (input, timers, posted messages) is taken by the framework's message loop
//    (FwPump, fw/msgloop.h), offered to PreTranslateMessage of its window and that window's parents
//    (AfxPreTranslateMessage, below: modeless dialogs and property sheets handle their keyboard
//    there) and then dispatched to the window's procedure. Sent messages go to the procedure
//    directly.
//
// 1. Attaching. A CWnd object and its window are tied by a window property (kObjectProperty)
//    that holds the object's address; FromHandlePermanent reads it back. It is set:
//    - by CreateEx: a CBT hook of this thread (CWndCreateHook) catches the new window the moment
//      it exists, before its first message, attaches the object and subclasses the window, so
//      even WM_NCCREATE and WM_CREATE reach the object - also for system classes like BUTTON;
//    - the same way for CDialog and CPropertySheet windows, which the dialog manager creates;
//    - for property pages, by AfxPropPageDlgProc when the page gets WM_INITDIALOG;
//    - for windows that exist already (the controls of a dialog template) by SubclassWindow or
//      SubclassDlgItem.
//    Subclassing makes AfxWndProc the window's procedure and keeps the old one in m_pfnSuper.
//
// 2. AfxWndProc finds the object, remembers the message (for Default()) and calls the virtual
//    CWnd::WindowProc. A class may override WindowProc for messages without an On... handler.
//
// 3. CWnd::WindowProc first offers a control's notification to the control's own object
//    (ReflectToChild -> OnChildNotify): that is how an owner-drawn button draws itself in its
//    DrawItem although WM_DRAWITEM goes to its parent. If the control's object does not take
//    it, a switch calls the On... handler of the message.
//
// 4. A handler that does not want a message calls its base class, which ends in Default():
//    DefWindowProc hands the message to the original procedure (m_pfnSuper: BUTTON's, the
//    dialog manager's) or to ::DefWindowProcA.
//
// 5. WM_NCDESTROY, the window's last message: OnNcDestroy passes it on, restores the original
//    procedure, removes the property (the object is detached, m_hWnd becomes NULL) and calls
//    PostNcDestroy, where objects that should die with their window delete themselves.
//    FromHandle of the old handle then finds nothing.
//
// Example: an owner-drawn button needs painting. BUTTON's own procedure (reached through
// AfxWndProc -> OnPaint -> Default) sends WM_DRAWITEM to the parent -> AfxWndProc(parent) ->
// parent's WindowProc -> ReflectToChild -> the button object's OnChildNotify -> its DrawItem.
// Only if the button has no object (or it declines) does the parent's OnDrawItem run.
#include "fw/wnd.h"

#include "base/trace.h"
#include "fw/winapp.h"

#include <list>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

const char kObjectProperty[] = "Fw.CWnd";

// Per-thread state of the window layer.
struct ThreadState {
    CWnd* pWndInit;             // object waiting for the next window this thread creates
    const char* pszInitClass;   // class that window must have (NULL or an atom: any)
    HHOOK hCbtHook;             // installed while any CWndCreateHook lives on this thread
    MSG lastMsg;                // message being handled, for CWnd::Default
    std::vector<CWnd*>* pTempWnds;   // temporary objects made by FromHandle
};
thread_local ThreadState t_state;

bool HasClass(HWND hWnd, const char* className)
{
    if (className == NULL || IS_INTRESOURCE(className))
        return true;
    char actual[256] = "";
    ::GetClassNameA(hWnd, actual, sizeof(actual));
    return lstrcmpiA(actual, className) == 0;
}

LRESULT CALLBACK CbtHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && t_state.pWndInit != NULL) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        if (HasClass(hWnd, t_state.pszInitClass)) {
            CWnd* pWnd = t_state.pWndInit;
            t_state.pWndInit = NULL;
            pWnd->SubclassWindow(hWnd);
        }
    }
    return ::CallNextHookEx(NULL, code, wParam, lParam);
}

// The window whose notification this is, for messages a control sends its parent.
HWND NotifyingControl(HWND hParent, UINT msg, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        return reinterpret_cast<HWND>(lParam);   // NULL for menus and accelerators
    case WM_NOTIFY:
        return reinterpret_cast<NMHDR*>(lParam)->hwndFrom;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        return dis->CtlType == ODT_MENU ? NULL : dis->hwndItem;
    }
    case WM_MEASUREITEM: {
        const MEASUREITEMSTRUCT* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        return mis->CtlType == ODT_MENU ? NULL : ::GetDlgItem(hParent, static_cast<int>(mis->CtlID));
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<HWND>(lParam);
    }
    return NULL;
}

POINT PointFromLParam(LPARAM lParam)
{
    // Signed: positions left of or above the window are negative while the mouse is captured.
    POINT point = { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
    return point;
}

// Registered class names; the list keeps every string at a fixed address.
class CClassNameTable {
public:
    CClassNameTable() { ::InitializeCriticalSection(&m_lock); }
    ~CClassNameTable() { ::DeleteCriticalSection(&m_lock); }
    const char* Register(const WNDCLASSA& wc)
    {
        ::EnterCriticalSection(&m_lock);
        const char* result = NULL;
        for (const std::string& name : m_names)
            if (name == wc.lpszClassName)
                result = name.c_str();
        if (result == NULL) {
            if (::RegisterClassA(&wc) != 0) {
                m_names.push_back(wc.lpszClassName);
                result = m_names.back().c_str();
            } else {
                SV_TRACE("window class %s could not be registered (error %lu)", wc.lpszClassName,
                         ::GetLastError());
            }
        }
        ::LeaveCriticalSection(&m_lock);
        return result;
    }

private:
    CRITICAL_SECTION m_lock;
    std::list<std::string> m_names;
};

} // namespace

const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static CClassNameTable table;
    HINSTANCE hInstance = AfxGetInstanceHandle();
    char name[128];
    snprintf(name, sizeof(name), "Afx:%p:%x:%p:%p:%p", static_cast<void*>(hInstance), classStyle,
             static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));
    WNDCLASSA wc = {};
    wc.style = classStyle;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = hInstance;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return table.Register(wc);
}

// ---------------------------------------------------------------------------------------------
// Steps 1 and 2: attaching, and the window and dialog procedures.

CWndCreateHook::CWndCreateHook(CWnd* pWnd, const char* className)
    : m_pWnd(pWnd), m_pPrevWnd(t_state.pWndInit), m_pPrevClass(t_state.pszInitClass),
      m_bInstalledHook(false)
{
    if (t_state.hCbtHook == NULL) {
        t_state.hCbtHook = ::SetWindowsHookExA(WH_CBT, CbtHookProc, NULL, ::GetCurrentThreadId());
        m_bInstalledHook = t_state.hCbtHook != NULL;
    }
    t_state.pWndInit = pWnd;
    t_state.pszInitClass = className;
}

CWndCreateHook::~CWndCreateHook()
{
    t_state.pWndInit = m_pPrevWnd;
    t_state.pszInitClass = m_pPrevClass;
    if (m_bInstalledHook) {
        ::UnhookWindowsHookEx(t_state.hCbtHook);
        t_state.hCbtHook = NULL;
    }
}

bool CWndCreateHook::Attached() const
{
    return t_state.pWndInit != m_pWnd;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == NULL)   // a window of a registered class that was made without an object
        return ::DefWindowProcA(hWnd, msg, wParam, lParam);

    MSG outerMsg = t_state.lastMsg;
    t_state.lastMsg.hwnd = hWnd;
    t_state.lastMsg.message = msg;
    t_state.lastMsg.wParam = wParam;
    t_state.lastMsg.lParam = lParam;
    LRESULT result = pWnd->WindowProc(msg, wParam, lParam);   // pWnd may be deleted after this
    t_state.lastMsg = outerMsg;
    return result;
}

// A CDialog's window was attached and subclassed when it was created, so its messages reach
// AfxWndProc first; what comes here was passed on by the object and gets the dialog manager's
// default treatment.
INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// Property pages are created by the sheet whenever it likes; the page object arrives with
// WM_INITDIALOG, in the lParam of the page's PROPSHEETPAGE.
INT_PTR CALLBACK AfxPropPageDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_INITDIALOG || CWnd::FromHandlePermanent(hDlg) != NULL)
        return FALSE;
    CWnd* pPage = reinterpret_cast<CWnd*>(reinterpret_cast<PROPSHEETPAGEA*>(lParam)->lParam);
    if (pPage == NULL || !pPage->SubclassWindow(hDlg))
        return FALSE;
    return AfxWndProc(hDlg, msg, wParam, lParam);
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    for (HWND hWnd = pMsg->hwnd; hWnd != NULL; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
        if (pWnd != NULL && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
    }
    return FALSE;
}

CWnd::CWnd() : m_hWnd(NULL), m_pfnSuper(NULL) {}

CWnd::~CWnd()
{
    if (m_hWnd != NULL && !::DestroyWindow(m_hWnd) && m_hWnd != NULL)
        UnsubclassWindow();   // another thread's window: at least never call this object again
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    if (hWnd == NULL)
        return NULL;
    return static_cast<CWnd*>(::GetPropA(hWnd, kObjectProperty));
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == NULL || !::IsWindow(hWnd))
        return NULL;
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd != NULL)
        return pWnd;
    if (t_state.pTempWnds == NULL)
        t_state.pTempWnds = new std::vector<CWnd*>;
    for (CWnd* pTemp : *t_state.pTempWnds)
        if (pTemp->m_hWnd == hWnd)
            return pTemp;
    CWnd* pTemp = new CWnd;
    pTemp->m_hWnd = hWnd;   // not attached: the window knows nothing of it
    t_state.pTempWnds->push_back(pTemp);
    return pTemp;
}

void CWnd::DeleteTempMap()
{
    std::vector<CWnd*>* pTemps = t_state.pTempWnds;
    t_state.pTempWnds = NULL;
    if (pTemps == NULL)
        return;
    for (CWnd* pTemp : *pTemps) {
        pTemp->m_hWnd = NULL;   // the window is not ours to destroy
        delete pTemp;
    }
    delete pTemps;
}

BOOL CWnd::Attach(HWND hWnd)
{
    if (m_hWnd != NULL || hWnd == NULL || FromHandlePermanent(hWnd) != NULL)
        return FALSE;
    if (!::SetPropA(hWnd, kObjectProperty, this))
        return FALSE;
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd != NULL && FromHandlePermanent(hWnd) == this)
        ::RemovePropA(hWnd, kObjectProperty);
    m_hWnd = NULL;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
    if (current != AfxWndProc) {
        m_pfnSuper = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (pParent == NULL)
        return FALSE;
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)));
}

HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper != NULL && m_hWnd != NULL) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_pfnSuper = NULL;
    return Detach();
}

// ---------------------------------------------------------------------------------------------
// Creation.

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    int x, int y, int width, int height, HWND hWndParent, HMENU hMenuOrId,
                    LPVOID lpParam)
{
    if (m_hWnd != NULL)
        return FALSE;
    CREATESTRUCTA cs = {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = hWndParent;
    cs.hMenu = hMenuOrId;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs)) {
        CreationFailed();
        return FALSE;
    }

    // For the traces below: the name may live in the object, which a failed creation can delete.
    char classText[64];
    if (IS_INTRESOURCE(cs.lpszClass))
        snprintf(classText, sizeof(classText), "#%u", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(cs.lpszClass)));
    else
        snprintf(classText, sizeof(classText), "%s", cs.lpszClass);

    HWND hWnd;
    bool existed;
    {
        CWndCreateHook attachNewWindow(this, cs.lpszClass);
        hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style),
                                 cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance,
                                 cs.lpCreateParams);
        existed = attachNewWindow.Attached();
    }
    // A window that existed and failed (OnCreate said -1) has had its WM_NCDESTROY, and the
    // object may be gone: touch no member then.
    if (hWnd == NULL) {
        if (!existed) {
            SV_TRACE("no window of class %s could be made (error %lu)", classText, ::GetLastError());
            CreationFailed();
        } else {
            SV_TRACE("a window of class %s refused its creation", classText);
        }
        return FALSE;
    }
    if (m_hWnd == NULL)
        SubclassWindow(hWnd);   // the hook missed it (it never does on a working system)
    return TRUE;
}

void CWnd::CreationFailed()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp != NULL && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = NULL;
    PostNcDestroy();
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    const RECT& rect, CWnd* pParent, UINT nID, LPVOID lpParam)
{
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParent != NULL ? pParent->m_hWnd : NULL,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                  CWnd* pParent, UINT nID)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, pParent, nID);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (cs.lpszClass == NULL) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(NULL, IDC_ARROW));
        if (cs.lpszClass == NULL)
            return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == NULL)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// ---------------------------------------------------------------------------------------------
// Steps 3 to 5: dispatching.

BOOL CWnd::ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    HWND hControl = NotifyingControl(m_hWnd, msg, lParam);
    // Only real children: a property sheet notifies its pages (its children) with WM_NOTIFY.
    if (hControl == NULL || !::IsChild(m_hWnd, hControl))
        return FALSE;
    CWnd* pControl = FromHandlePermanent(hControl);
    return pControl != NULL && pControl->OnChildNotify(msg, wParam, lParam, pResult);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (ReflectToChild(msg, wParam, lParam, &result))
        return result;

    switch (msg) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<LPCREATESTRUCTA>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NCDESTROY:
        OnNcDestroy();   // the object may be gone after this
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
            return 0;
        break;
    case WM_NOTIFY:
        if (OnNotify(reinterpret_cast<NMHDR*>(lParam), &result))
            return result;
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(static_cast<UINT>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), PointFromLParam(lParam));
        return 0;
    case WM_SETCURSOR:
        return OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam));
    case WM_CAPTURECHANGED:
        OnCaptureChanged(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<HDC>(wParam),
                                                    reinterpret_cast<HWND>(lParam),
                                                    msg - WM_CTLCOLORMSGBOX));
    case WM_DRAWITEM:
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    case WM_MEASUREITEM:
        OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        return TRUE;
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_NCPAINT:
        OnNcPaint();
        return 0;
    }
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper != NULL)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::Default()
{
    const MSG& msg = t_state.lastMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    switch (msg) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    return FALSE;
}

void CWnd::DrawItem(LPDRAWITEMSTRUCT) {}
void CWnd::MeasureItem(LPMEASUREITEMSTRUCT) {}
void CWnd::PostNcDestroy() {}

int CWnd::OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }

void CWnd::OnNcDestroy()
{
    Default();
    CWinApp* pApp = AfxGetApp();
    if (pApp != NULL && pApp->m_pMainWnd == this) {
        pApp->m_pMainWnd = NULL;
        ::PostQuitMessage(0);   // the application ends with its main window
    }
    UnsubclassWindow();
    PostNcDestroy();
}

void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(HDC) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
BOOL CWnd::OnCommand(UINT, UINT, HWND) { return FALSE; }
BOOL CWnd::OnNotify(NMHDR*, LRESULT*) { return FALSE; }
void CWnd::OnLButtonDown(UINT, POINT) { Default(); }
void CWnd::OnLButtonUp(UINT, POINT) { Default(); }
void CWnd::OnLButtonDblClk(UINT, POINT) { Default(); }
void CWnd::OnMouseMove(UINT, POINT) { Default(); }
BOOL CWnd::OnSetCursor(HWND, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(HWND) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
HBRUSH CWnd::OnCtlColor(HDC, HWND, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
BOOL CWnd::OnInitDialog() { return static_cast<BOOL>(Default()); }
void CWnd::OnActivate(UINT, HWND, BOOL) { Default(); }
void CWnd::OnSetFocus(HWND) { Default(); }
void CWnd::OnNcPaint() { Default(); }

// ---------------------------------------------------------------------------------------------
// Thin wrappers.

BOOL CWnd::SetWindowText(const char* text) { return ::SetWindowTextA(m_hWnd, text); }
int CWnd::GetWindowText(char* buffer, int size) const { return ::GetWindowTextA(m_hWnd, buffer, size); }
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

BOOL CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

BOOL CWnd::MoveWindow(const RECT& rect, BOOL repaint)
{
    return MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, flags);
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, NULL, erase); }
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

BOOL CWnd::RedrawWindow(const RECT* rect, HRGN region, UINT flags)
{
    return ::RedrawWindow(m_hWnd, rect, region, flags);
}

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(m_hWnd, msg, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageA(m_hWnd, msg, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT elapse, TIMERPROC proc)
{
    return ::SetTimer(m_hWnd, nIDEvent, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
void CWnd::ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }

namespace {
BOOL ModifyWindowLong(HWND hWnd, int index, DWORD remove, DWORD add, UINT flags)
{
    DWORD style = static_cast<DWORD>(::GetWindowLongA(hWnd, index));
    DWORD newStyle = (style & ~remove) | add;
    if (style == newStyle)
        return FALSE;
    ::SetWindowLongA(hWnd, index, static_cast<LONG>(newStyle));
    if (flags != 0) {
        ::SetWindowPos(hWnd, NULL, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    }
    return TRUE;
}
} // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    return ModifyWindowLong(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    return ModifyWindowLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

void CWnd::SetFont(HFONT font, BOOL redraw)
{
    ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(redraw, 0));
}

HFONT CWnd::GetFont() const
{
    return reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
                                                  reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::SetMenu(HMENU menu) { return ::SetMenu(m_hWnd, menu); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    DWORD style = GetStyle();
    HWND hCenter = pAlternateOwner != NULL ? pAlternateOwner->m_hWnd
                   : (style & WS_CHILD) ? ::GetParent(m_hWnd)
                                        : ::GetWindow(m_hWnd, GW_OWNER);
    RECT area;   // in the coordinates of this window's parent (the screen for top-level ones)
    RECT bounds;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &bounds, 0);
    if (style & WS_CHILD) {
        HWND hParent = ::GetParent(m_hWnd);
        ::GetClientRect(hParent, &bounds);
        area = bounds;
        if (hCenter != hParent && hCenter != NULL) {
            ::GetWindowRect(hCenter, &area);
            ::MapWindowPoints(NULL, hParent, reinterpret_cast<POINT*>(&area), 2);
        }
    } else if (hCenter != NULL && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter)) {
        ::GetWindowRect(hCenter, &area);
    } else {
        area = bounds;
    }
    RECT rect;
    GetWindowRect(&rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    int left = (area.left + area.right - width) / 2;
    int top = (area.top + area.bottom - height) / 2;
    // Keep it inside the work area (or the parent) where it fits.
    if (left + width > bounds.right) left = bounds.right - width;
    if (top + height > bounds.bottom) top = bounds.bottom - height;
    if (left < bounds.left) left = bounds.left;
    if (top < bounds.top) top = bounds.top;
    SetWindowPos(NULL, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    char title[256] = "";
    if (caption == NULL)
        caption = AfxLoadAppTitle(title, sizeof(title));
    return ::MessageBoxA(m_hWnd, text, caption, type);
}

void CWnd::SetDlgItemText(int nID, const char* text) { ::SetDlgItemTextA(m_hWnd, nID, text); }

int CWnd::GetDlgItemText(int nID, char* buffer, int size) const
{
    return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, buffer, size));
}

HWND CWnd::GetSafeOwner(CWnd* pParent)
{
    HWND hWnd = pParent != NULL ? pParent->m_hWnd : NULL;
    if (hWnd == NULL) {
        CWnd* pMain = AfxGetMainWnd();
        hWnd = pMain != NULL ? pMain->m_hWnd : NULL;
        if (hWnd != NULL && ::IsWindow(hWnd))
            hWnd = ::GetLastActivePopup(hWnd);
        else
            hWnd = ::GetActiveWindow();   // no main window yet: the window in front on this thread
    }
    // A popup cannot be owned by a child window.
    while (hWnd != NULL && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD))
        hWnd = ::GetParent(hWnd);
    return hWnd;
}
