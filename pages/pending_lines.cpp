#include "pages/pending_lines.h"

#include <string.h>

#include <algorithm>

void CPendingLines::Add(void* record, const char* text)
{
    Line line = {record, m_texts.size(), 0};
    m_texts.insert(m_texts.end(), text, text + strlen(text) + 1);
    m_lines.push_back(line);
}

// A sort key per text, made once, compares byte by byte as CompareString compares the texts
// (the list box's own comparison); comparing the texts themselves at every step costs far more.
BOOL CPendingLines::SortLikeList(LCID locale)
{
    enum { KEY_BUFFER_SIZE = 8192 };   // bytes; a key of a 1024-character text fits
    std::vector<WCHAR> wide;
    std::vector<BYTE> key(KEY_BUFFER_SIZE);
    for (Line& line : m_lines)
    {
        const char* text = &m_texts[line.text];
        int length = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
        if (length <= 0)
            return FALSE;
        wide.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
        int keyLength = LCMapStringW(locale, LCMAP_SORTKEY | NORM_IGNORECASE, wide.data(), -1,
                                     reinterpret_cast<LPWSTR>(key.data()), KEY_BUFFER_SIZE);
        if (keyLength <= 0)
            return FALSE;
        line.key = m_keys.size();
        m_keys.insert(m_keys.end(), key.data(), key.data() + keyLength);
    }
    // A sort key ends with its only zero byte.
    const BYTE* keys = m_keys.data();
    std::stable_sort(m_lines.begin(), m_lines.end(), [keys](const Line& a, const Line& b) {
        return strcmp(reinterpret_cast<const char*>(keys + a.key), reinterpret_cast<const char*>(keys + b.key)) < 0;
    });
    std::vector<BYTE>().swap(m_keys);
    return TRUE;
}
