/*
 * Holds the process's application object and runs it. FwWinMain sets the instance and show state,
 * registers the common controls, then calls InitInstance and Run, whose FwPump loop calls back
 * into OnIdle, IsIdleMessage and PreTranslateMessage. The Afx helpers reach the object through
 * g_pApp, which CWinApp's constructor sets, and fall back to the module handle when there is no
 * object. Message boxes and the Windows Sockets start-up build on these helpers.
 */
#include <winsock2.h>

#include "fw/winapp.h"

#include "base/text.h"
#include "fw/msgloop.h"
#include "fw/wnd.h"

#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Each CWinApp constructor sets this, so the last one constructed wins; a destructor clears it
// only if it still points at that object.
CWinApp* g_pApp = NULL;

// 0 or 1: whether a WSAStartup succeeded and is kept until exit.
int g_nSocketInits = 0;

void CleanUpSockets()
{
    if (g_nSocketInits > 0)
        ::WSACleanup();
    g_nSocketInits = 0;
}

} // namespace

CWinApp::CWinApp()
    : m_hInstance(NULL), m_pMainWnd(NULL), m_nCmdShow(SW_SHOWNORMAL), m_nExitCode(0),
      m_szRegistryKey(), m_ptLastMouse(), m_nLastMouseMsg(0)
{
    // m_nLastMouseMsg starts at 0, so the first mouse move never matches and always counts as
    // activity.
    m_ptLastMouse.x = m_ptLastMouse.y = -1;
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = NULL;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_nExitCode;
}

int CWinApp::Run()
{
    FwPumpSpec untilQuit = {};
    // The zeroed spec means queue serving with no condition, no filter and no nesting, so only
    // WM_QUIT or a GetMessage failure ends the loop.
    if (FwPump(untilQuit) == FW_PUMP_FAILED)
        m_nExitCode = -1;
    return ExitInstance();
}

BOOL CWinApp::PumpMessage()
{
    MSG msg;
    return FwPumpMessage(&msg) > 0;
}

BOOL CWinApp::OnIdle(LONG)
{
    CWnd::DeleteTempMap();
    // Returning FALSE makes each idle round a single call.
    return FALSE;
}

// Mouse moves without moving and paint and caret-blink messages do not mean the user did
// something, so they do not start a new round of idle work.
BOOL CWinApp::IsIdleMessage(const MSG* pMsg)
{
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // Example: WM_MOUSEMOVE at (10, 20) and then again at (10, 20) makes the second not
        // activity, but a WM_NCMOUSEMOVE at the same point still is, because the message differs.
        bool same = m_nLastMouseMsg == pMsg->message && m_ptLastMouse.x == pMsg->pt.x &&
                    m_ptLastMouse.y == pMsg->pt.y;
        m_ptLastMouse = pMsg->pt;
        m_nLastMouseMsg = pMsg->message;
        return !same;
    }
    const UINT kCaretBlink = 0x0118;
    return pMsg->message != WM_PAINT && pMsg->message != kCaretBlink;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    return AfxPreTranslateMessage(pMsg);
}

void CWinApp::SetRegistryKey(const char* companyName)
{
    CopyText(m_szRegistryKey, sizeof(m_szRegistryKey), companyName);
}

int FwWinMain(CWinApp* pApp, HINSTANCE hInstance, int nCmdShow)
{
    pApp->m_hInstance = hInstance;
    pApp->m_nCmdShow = nCmdShow;
    // The controls are registered before InitInstance so the windows it creates can use them.
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_WIN95_CLASSES };
    ::InitCommonControlsEx(&icc);

    if (!pApp->InitInstance()) {
        // ExitInstance supplies the result on both paths.
        if (pApp->m_pMainWnd != NULL)
            pApp->m_pMainWnd->DestroyWindow();
        return pApp->ExitInstance();
    }
    return pApp->Run();
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWnd* AfxGetMainWnd()
{
    return g_pApp != NULL ? g_pApp->m_pMainWnd : NULL;
}

HINSTANCE AfxGetInstanceHandle()
{
    if (g_pApp != NULL && g_pApp->m_hInstance != NULL)
        return g_pApp->m_hInstance;
    // Without an application object, or before FwWinMain sets m_hInstance, this falls back to the
    // executable's own module.
    return ::GetModuleHandleA(NULL);
}

HINSTANCE AfxGetResourceHandle()
{
    return AfxGetInstanceHandle();
}

const char* AfxLoadAppTitle(char* buffer, int size)
{
    if (size <= 0)
        return buffer;
    buffer[0] = '\0';
    // LoadStringA returns the number of characters copied, so an empty or missing string falls
    // through to the file name.
    if (::LoadStringA(AfxGetResourceHandle(), AFX_IDS_APP_TITLE, buffer, size) > 0)
        return buffer;
    char path[MAX_PATH] = "";
    ::GetModuleFileNameA(NULL, path, sizeof(path));
    const char* name = strrchr(path, '\\');
    // Example: a program at C:\Tools\scan.exe gives "scan.exe", which is cut at its last dot to
    // "scan".
    name = name != NULL ? name + 1 : path;
    CopyText(buffer, static_cast<size_t>(size), name);
    char* extension = strrchr(buffer, '.');
    if (extension != NULL)
        *extension = '\0';
    return buffer;
}

int AfxMessageBox(const char* text, UINT type)
{
    // An icon given by the caller is kept; other button sets such as MB_RETRYCANCEL get no icon.
    // Example: MB_YESNO becomes MB_YESNO | MB_ICONQUESTION.
    if ((type & MB_ICONMASK) == 0) {
        switch (type & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
            type |= MB_ICONEXCLAMATION;
            break;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            type |= MB_ICONQUESTION;
            break;
        }
    }
    char caption[256];
    AfxLoadAppTitle(caption, sizeof(caption));
    return ::MessageBoxA(CWnd::GetSafeOwner(NULL), text, caption, type);
}

int AfxMessageBox(UINT stringId, UINT type)
{
    char text[1024] = "";
    ::LoadStringA(AfxGetResourceHandle(), stringId, text, sizeof(text));
    return AfxMessageBox(text, type);
}

BOOL AfxSocketInit(WSADATA* pWsaData)
{
    if (g_nSocketInits == 0) {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(1, 1), &data) != 0)
            return FALSE;
        // Only Windows Sockets 1.1 is accepted; a library that settles on another version is
        // released again and FALSE is returned.
        if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
            ::WSACleanup();
            return FALSE;
        }
        g_nSocketInits = 1;
        // CleanUpSockets is registered once, at the first successful start.
        atexit(CleanUpSockets);
        if (pWsaData != NULL)
            *pWsaData = data;
        return TRUE;
    }
    // Later calls return TRUE without changing the count. Their WSAStartup/WSACleanup pair only
    // fills the caller's WSADATA and leaves the library's own start-up count as it was.
    if (pWsaData != NULL) {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(1, 1), &data) == 0) {   // only to fill in the caller's copy
            *pWsaData = data;
            ::WSACleanup();
        }
    }
    return TRUE;
}
