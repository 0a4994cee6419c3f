#include "pages/pending_lines.h"

#include <string.h>

#include <algorithm>

namespace
{
enum { INSERTION_SORT_LIMIT = 12 };

// Plain ASCII widens to the same code points in every ANSI code page, without the code page's
// table; anything else goes through it.
int Widen(const char* text, std::vector<WCHAR>* wide)
{
    size_t length = strlen(text);
    BOOL ascii = TRUE;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii)
    {
        wide->resize(length + 1);
        for (size_t i = 0; i <= length; ++i)
            (*wide)[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
        return static_cast<int>(length + 1);
    }
    int wideLength = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    if (wideLength <= 0)
        return 0;
    wide->resize(static_cast<size_t>(wideLength));
    return MultiByteToWideChar(CP_ACP, 0, text, -1, wide->data(), wideLength);
}
}

void CPendingLines::Add(void* record, const char* text)
{
    Line line = {record, m_texts.size(), 0, m_lines.size()};
    m_texts.insert(m_texts.end(), text, text + strlen(text) + 1);
    m_lines.push_back(line);
}

// A sort key per text, made once, compares byte by byte as CompareString compares the texts
// (the list box's own comparison); comparing the texts themselves at every step costs far more.
BOOL CPendingLines::SortLikeList(LCID locale)
{
    BOOL keyed = MakeSortKeys(locale);
    if (keyed)
        SortByKeys();
    std::vector<BYTE>().swap(m_keys);
    return keyed;
}

BOOL CPendingLines::MakeSortKeys(LCID locale)
{
    enum { KEY_BUFFER_SIZE = 8192 };   // bytes; a key of a 1024-character text fits
    std::vector<WCHAR> wide;
    std::vector<BYTE> key(KEY_BUFFER_SIZE);
    for (Line& line : m_lines)
    {
        if (Widen(&m_texts[line.text], &wide) <= 0)
            return FALSE;
        int keyLength = LCMapStringW(locale, LCMAP_SORTKEY | NORM_IGNORECASE, wide.data(), -1,
                                     reinterpret_cast<LPWSTR>(key.data()), KEY_BUFFER_SIZE);
        if (keyLength <= 0)
            return FALSE;
        line.key = m_keys.size();
        m_keys.insert(m_keys.end(), key.data(), key.data() + keyLength);
    }
    return TRUE;
}

// Sort keys of a list's texts share long beginnings (a column of addresses, a folder), which a
// comparison sort compares again at every step. This sort looks at each key byte once per
// partition instead: the lines are split three ways by the byte at one depth, and only those
// equal there go on to the next byte (a multikey quicksort, with its own stack of parts to sort,
// so that deep keys cannot exhaust the thread's stack). Equal keys keep their file order.
void CPendingLines::SortByKeys()
{
    struct Part
    {
        size_t begin;
        size_t count;
        size_t depth;
    };
    const BYTE* keys = m_keys.data();
    auto byteAt = [keys](const Line& line, size_t depth) { return keys[line.key + depth]; };
    // A sort key ends with its only zero byte: no byte past it is read.
    auto less = [keys](const Line& a, const Line& b, size_t depth) {
        int order = strcmp(reinterpret_cast<const char*>(keys + a.key + depth),
                           reinterpret_cast<const char*>(keys + b.key + depth));
        return order < 0 || (order == 0 && a.order < b.order);
    };
    std::vector<Part> parts;
    parts.push_back(Part{0, m_lines.size(), 0});
    while (!parts.empty())
    {
        Part part = parts.back();
        parts.pop_back();
        Line* lines = m_lines.data() + part.begin;
        if (part.count < INSERTION_SORT_LIMIT)
        {
            for (size_t i = 1; i < part.count; ++i)
                for (size_t j = i; j > 0 && less(lines[j], lines[j - 1], part.depth); --j)
                    std::swap(lines[j], lines[j - 1]);
            continue;
        }
        BYTE first = byteAt(lines[0], part.depth);
        BYTE middle = byteAt(lines[part.count / 2], part.depth);
        BYTE last = byteAt(lines[part.count - 1], part.depth);
        BYTE pivot = std::max(std::min(first, middle), std::min(std::max(first, middle), last));
        size_t below = 0;
        size_t next = 0;
        size_t above = part.count;
        while (next < above)
        {
            BYTE value = byteAt(lines[next], part.depth);
            if (value < pivot)
                std::swap(lines[below++], lines[next++]);
            else if (value > pivot)
                std::swap(lines[next], lines[--above]);
            else
                ++next;
        }
        parts.push_back(Part{part.begin, below, part.depth});
        parts.push_back(Part{part.begin + above, part.count - above, part.depth});
        if (pivot != 0)
            parts.push_back(Part{part.begin + below, above - below, part.depth + 1});
        else
            std::sort(lines + below, lines + above, [](const Line& a, const Line& b) { return a.order < b.order; });
    }
}
