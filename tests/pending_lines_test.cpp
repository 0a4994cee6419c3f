// The order in which a page hands its lines to its list: the order a sorted list box itself
// gives the same texts, checked against a real one.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "pages/pending_lines.h"

namespace
{
// (text, line number) in the order a sorted list box of the system shows them.
std::vector<std::pair<std::string, size_t>> ListBoxOrder(const std::vector<std::string>& texts)
{
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP | LBS_SORT | LBS_HASSTRINGS, 0, 0, 100, 100, NULL, NULL,
                                GetModuleHandleA(NULL), NULL);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i].c_str()));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    std::vector<std::pair<std::string, size_t>> order;
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        char text[256] = {0};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        order.emplace_back(text, static_cast<size_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    }
    DestroyWindow(list);
    return order;
}

std::vector<std::pair<std::string, size_t>> PendingOrder(const std::vector<std::string>& texts)
{
    CPendingLines pending;
    for (size_t i = 0; i < texts.size(); ++i)
        pending.Add(reinterpret_cast<void*>(i), texts[i].c_str());
    EXPECT_TRUE(pending.SortLikeList(GetUserDefaultLCID()));
    std::vector<std::pair<std::string, size_t>> order;
    for (size_t i = 0; i < pending.Count(); ++i)
        order.emplace_back(pending.Text(i), reinterpret_cast<size_t>(pending.Record(i)));
    return order;
}

bool SameForTheList(const std::string& a, const std::string& b)
{
    return CompareStringA(GetUserDefaultLCID(), NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// Columns with long common beginnings, case, punctuation the sort weighs apart (blanks, hyphens,
// apostrophes, dots), digits, letters beyond ASCII, empty texts and repeated ones.
std::vector<std::string> Texts()
{
    const char* const beginnings[] = {"", "         0.0.0.0 : ", "       127.0.0.1 : ", "C:\\Program Files\\",
                                      "c:\\program files\\", "{B0B00001-0000-4000-8000-", "-", "'"};
    const char alphabet[] = "aAbB-' ._:\\0129\xe9\xc9z";
    std::vector<std::string> texts;
    unsigned seed = 7;
    for (int i = 0; i < 3000; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        std::string text = beginnings[(seed >> 16) % (sizeof(beginnings) / sizeof(beginnings[0]))];
        int length = static_cast<int>((seed >> 8) % 9);
        for (int j = 0; j < length; ++j)
        {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(PendingLines, OrderIsTheSortedListBoxsOwnAndEqualTextsKeepTheirFileOrder)
{
    const std::vector<std::string> texts = Texts();
    const std::vector<std::pair<std::string, size_t>> expected = ListBoxOrder(texts);
    const std::vector<std::pair<std::string, size_t>> got = PendingOrder(texts);
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Texts the list's comparison finds equal (they differ in case) may stand in either order
        // in the list box; here they keep their order in the file.
        ASSERT_TRUE(SameForTheList(expected[i].first, got[i].first))
            << "line " << i << ": " << expected[i].first << " / " << got[i].first;
        if (i > 0 && SameForTheList(got[i - 1].first, got[i].first))
        {
            EXPECT_LT(got[i - 1].second, got[i].second) << got[i].first;
        }
    }
}
}
