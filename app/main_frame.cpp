#include "app/main_frame.h"

#include "fw/winapp.h"

namespace
{
enum { SKIN_WINDOW_BITMAP = 130 };

HFONT CreateSharedFont(int height, int weight)
{
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STROKE_PRECIS,
                       CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
}
}

CMainFrame::CMainFrame() : m_normalFont(NULL), m_boldFont(NULL)
{
}

CMainFrame::~CMainFrame()
{
    if (m_normalFont)
        DeleteObject(m_normalFont);
    if (m_boldFont)
        DeleteObject(m_boldFont);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    HBITMAP skin = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(SKIN_WINDOW_BITMAP));
    if (skin)
    {
        BITMAP info;
        GetObjectA(skin, sizeof(info), &info);
        cs.cx = info.bmWidth;
        cs.cy = info.bmHeight;
        DeleteObject(skin);
    }
    cs.hMenu = NULL;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    cs.lpszClass = AfxRegisterWndClass(0, NULL, NULL, NULL);
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTA createStruct)
{
    if (CFrameWnd::OnCreate(createStruct) == -1)
        return -1;
    m_normalFont = CreateSharedFont(11, FW_NORMAL);
    m_boldFont = CreateSharedFont(13, 800);
    CenterWindow();
    return 0;
}
