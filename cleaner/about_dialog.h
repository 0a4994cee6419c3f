#pragma once
// CAboutCleanerDlg: "About Customizing Cleaner" - a modal dialog without controls that tells
// what the Customizing Cleaner service is: string IDS_ABOUT_CLEANER drawn in the dialog's font
// over a part of the window's skin picture. Shown by the "About Cust Cleaner" link.

#include "fw/dialog.h"

class CAboutCleanerDlg : public CDialog
{
public:
    enum
    {
        IDD = 168,
        SKIN_BITMAP = 130,
        SKIN_LEFT = 20,   // the part of the skin picture under the dialog starts here
        SKIN_TOP = 70,
        TEXT_LEFT = 5,    // where the text starts in the client area
        TEXT_TOP = 6,
        TEXT_SIZE = 1024
    };

    explicit CAboutCleanerDlg(CWnd* parent = NULL) : CDialog(IDD, parent) {}

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC) override { return TRUE; }
};
