#pragma once
// CSkinTooltip: the small white note that a skinned button shows when the mouse rests on it.

#include "fw/wnd.h"

class CSkinTooltip : public CWnd
{
public:
    CSkinTooltip();

    enum { TEXT_SIZE = 512, HEIGHT = 18 };

    // Opens the note for `owner` with its top-left corner 10 pixels right of and below the
    // pointer (screen coordinates), as wide as the text plus 10 pixels. It takes no focus.
    BOOL Open(CWnd* owner, const char* text, POINT pointer);
    const char* Text() const { return m_text; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }

private:
    char m_text[TEXT_SIZE];
};
