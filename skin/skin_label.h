#pragma once
// CSkinLabel: a line of bold black text over the panel's skin, with a delayed tooltip. The
// text it draws is the one stored by SetLabelText (also when set from another thread: the
// label stores it on its own thread, as it takes its window text).

#include "skin/skin_button.h"

class CSkinLabel : public CSkinButtonBase
{
public:
    CSkinLabel();

    const char* Text() const { return m_text; }

protected:
    void Paint(CSkinCanvas& canvas, UINT state) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    char m_text[TEXT_SIZE];
};

// Stores the text in the label and sets it as the label's window text.
void SetLabelText(CSkinLabel& label, const char* text);
