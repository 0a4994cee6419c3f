/*
 * Creates a top-level frame from one resource id and keeps its view child sized to the client
 * area. LoadFrame loads the title, icon and menu, registers a class, creates the window and lays
 * out the view; OnSize repeats the layout on every later resize. Closing destroys the window and
 * PostNcDestroy deletes the object, so frames must be heap-allocated and unused once destroyed.
 */
#include "fw/framewnd.h"

#include "fw/winapp.h"

#include <string.h>

CFrameWnd::CFrameWnd() : m_nIDResource(0) {}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD defaultStyle, CWnd* pParentWnd)
{
    m_nIDResource = nIDResource;
    HINSTANCE hResources = AfxGetResourceHandle();

    char title[256] = "";
    ::LoadStringA(hResources, nIDResource, title, sizeof(title));
    // Only the text before the first newline becomes the title; a missing string leaves it empty.
    char* lineEnd = strchr(title, '\n');
    if (lineEnd != NULL)
        *lineEnd = '\0';

    HICON hIcon = ::LoadIconA(hResources, MAKEINTRESOURCEA(nIDResource));
    const char* className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(NULL, IDC_ARROW),
                                                reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), hIcon);
    HMENU hMenu = ::LoadMenuA(hResources, MAKEINTRESOURCEA(nIDResource));
    if (className == NULL) {
        // With no class registered no window will own the menu, so it is freed here.
        if (hMenu != NULL)
            ::DestroyMenu(hMenu);
        CreationFailed();
        return FALSE;
    }
    // FWS_ADDTOTITLE is masked off so its bit never reaches the window as a style.
    BOOL created = CreateEx(0, className, title, defaultStyle & ~FWS_ADDTOTITLE, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            pParentWnd != NULL ? pParentWnd->m_hWnd : NULL, hMenu);
    // PreCreateWindow may have dropped the menu, or the window may never have got it.
    if (hMenu != NULL && (!created || ::GetMenu(m_hWnd) != hMenu))
        ::DestroyMenu(hMenu);
    // A window made invisible gets its first WM_SIZE only when shown: lay out the view now.
    if (created)
        RecalcLayout();
    return created;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return CWnd::PreCreateWindow(cs);
}

void CFrameWnd::RecalcLayout()
{
    // The view is the child with id AFX_IDW_PANE_FIRST; without one the layout does nothing.
    HWND hView = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    if (hView == NULL)
        return;
    RECT client;
    GetClientRect(&client);
    ::MoveWindow(hView, 0, 0, client.right, client.bottom, TRUE);
}

void CFrameWnd::OnClose()
{
    DestroyWindow();
}

void CFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A minimized frame's client area is empty, so the view keeps its size until restored.
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::PostNcDestroy()
{
    // Runs after the last message; the object must not be touched after DestroyWindow.
    delete this;
}
