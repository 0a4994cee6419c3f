/*
 * Paints the about dialog off-screen: the skin bitmap from SKIN_LEFT, SKIN_TOP fills a
 * client-sized canvas, the about string is drawn over it, and the canvas is presented in one step.
 */
#include "cleaner/about_dialog.h"

#include "fw/winapp.h"
#include "res/resource.h"
#include "skin/skin_gdi.h"

void CAboutCleanerDlg::OnPaint()
{
    CPaintDC dc(m_hWnd);
    RECT client;
    GetClientRect(&client);
    CSkinCanvas canvas(client.right, client.bottom);
    canvas.CopySkin(SKIN_BITMAP, SKIN_LEFT, SKIN_TOP);
    char text[TEXT_SIZE] = {0};
    LoadStringA(AfxGetResourceHandle(), IDS_ABOUT_CLEANER, text, sizeof(text));
    RECT textRect = {TEXT_LEFT, TEXT_TOP, client.right, client.bottom};
    canvas.Text(text, textRect, GetFont(), RGB(0, 0, 0), DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
    canvas.Present(dc.Get(), 0, 0);
}
