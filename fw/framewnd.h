#pragma once
// CFrameWnd: a top-level frame. LoadFrame takes the title, icon and menu from the resources of
// one id; the frame keeps its view (the child with id AFX_IDW_PANE_FIRST) sized to its client
// area, is destroyed when closed and deletes itself afterwards (allocate frames with new).
// When the frame is the application's main window, its end ends the message loop.
#include "fw/wnd.h"

// LoadFrame style: the title names the document too. There are no documents here, so the
// title is the resource string alone; the flag is accepted and removed.
#define FWS_ADDTOTITLE 0x00008000L

class CFrameWnd : public CWnd {
public:
    CFrameWnd();

    // Title: string nIDResource (up to its first '\n'); icon and menu: icon and menu
    // nIDResource when they exist. FALSE when the window could not be made: the frame has then
    // deleted itself (PostNcDestroy) and is no longer the application's main window, so
    // check AfxGetMainWnd() rather than the pointer it was made with.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD defaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = NULL);
    // Sizes the view to the client area.
    virtual void RecalcLayout();

    // The default adds WS_EX_CLIENTEDGE.
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

protected:
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void PostNcDestroy() override;

    UINT m_nIDResource;
};
