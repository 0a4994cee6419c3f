#pragma once
// The program's single top-level window.

#include "fw/framewnd.h"

class CMainFrame : public CFrameWnd
{
public:
    CMainFrame();
    ~CMainFrame() override;

    HFONT NormalFont() const { return m_normalFont; }
    HFONT BoldFont() const { return m_boldFont; }

protected:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    int OnCreate(LPCREATESTRUCTA createStruct) override;

private:
    HFONT m_normalFont;
    HFONT m_boldFont;
};
