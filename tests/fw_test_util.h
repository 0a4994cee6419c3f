#pragma once
// Small helpers shared by the framework tests.
#include "fw/wnd.h"

#include <string>
#include <vector>

namespace fwtest {

inline std::string WindowText(HWND hWnd)
{
    char text[512] = "";
    ::GetWindowTextA(hWnd, text, sizeof(text));
    return text;
}

struct DialogSearch {
    HWND except;
    HWND found;
};

inline BOOL CALLBACK MatchDialog(HWND hWnd, LPARAM lParam)
{
    DialogSearch* pSearch = reinterpret_cast<DialogSearch*>(lParam);
    char className[32] = "";
    ::GetClassNameA(hWnd, className, sizeof(className));
    if (hWnd == pSearch->except || lstrcmpA(className, "#32770") != 0 || !::IsWindowVisible(hWnd))
        return TRUE;
    pSearch->found = hWnd;
    return FALSE;
}

// A visible dialog-class window of this thread other than `except` (a message box, say).
inline HWND FindThreadDialog(HWND except = NULL)
{
    DialogSearch search = { except, NULL };
    ::EnumThreadWindows(::GetCurrentThreadId(), MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline BOOL CALLBACK AppendStaticText(HWND hWnd, LPARAM lParam)
{
    char className[32] = "";
    ::GetClassNameA(hWnd, className, sizeof(className));
    std::string text = WindowText(hWnd);
    if (lstrcmpiA(className, "Static") == 0 && !text.empty())
        *reinterpret_cast<std::string*>(lParam) += text;
    return TRUE;
}

// The texts of a dialog's static controls: a message box's message.
inline std::string StaticTexts(HWND hDlg)
{
    std::string texts;
    ::EnumChildWindows(hDlg, AppendStaticText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// An owner-drawn button that draws itself, as the skinned buttons do.
class CSelfDrawnButton : public CWnd {
public:
    std::vector<DRAWITEMSTRUCT> m_draws;
    bool m_bTakeClicks = false;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override
    {
        m_draws.push_back(*lpDrawItemStruct);
        ::FillRect(lpDrawItemStruct->hDC, &lpDrawItemStruct->rcItem,
                   static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (msg == WM_COMMAND && m_bTakeClicks) {
            *pResult = 0;
            return TRUE;
        }
        return CWnd::OnChildNotify(msg, wParam, lParam, pResult);
    }
};

} // namespace fwtest
