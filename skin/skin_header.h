#pragma once
// CSkinHeader: a navigation header bar with its text and an expand sign. It remembers whether
// the last left press fell on the sign, so a click can toggle only from there.

#include "skin/skin_button.h"
#include "skin/skin_gdi.h"

class CSkinHeader : public CSkinButtonBase
{
public:
    CSkinHeader();

    // The sign's columns, in the header's client coordinates.
    enum { SIGN_LEFT = 146, SIGN_RIGHT = 159 };

    BOOL IsExpanded() const { return m_bExpanded; }
    void SetExpanded(BOOL expanded) { m_bExpanded = expanded; }
    BOOL IsHighlighted() const { return m_bHighlighted; }
    // Sets the highlight (red text) and repaints when it changed.
    void SetHighlighted(BOOL highlighted);
    BOOL WasPressOnSign() const { return m_bPressOnSign; }

protected:
    void Paint(CSkinCanvas& canvas, UINT state) override;
    void OnLButtonDown(UINT flags, POINT point) override;

private:
    BOOL m_bExpanded;
    BOOL m_bHighlighted;
    BOOL m_bPressOnSign;
    CFontHandle m_font;
};
