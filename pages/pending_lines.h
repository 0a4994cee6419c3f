#pragma once
// The lines a page has read, gathered before they go into its list: each line's record and its
// list text, and the order in which a sorted list box would show them.

#include <windows.h>
#include <stddef.h>

#include <vector>

class CPendingLines
{
public:
    void Add(void* record, const char* text);

    // Orders the lines as a sorted list box does (texts compared without regard to case, in the
    // locale's order; equal texts keep their order). FALSE when a text has no sort key: the
    // lines keep their file order and the list must sort them itself.
    BOOL SortLikeList(LCID locale);

    size_t Count() const { return m_lines.size(); }
    void* Record(size_t index) const { return m_lines[index].record; }
    const char* Text(size_t index) const { return &m_texts[m_lines[index].text]; }
    // All texts with their terminating zeros.
    size_t TextBytes() const { return m_texts.size(); }

private:
    struct Line
    {
        void* record;
        size_t text;   // offsets into m_texts and m_keys
        size_t key;
        size_t order;  // the line's place in the file
    };

    BOOL MakeSortKeys(LCID locale);
    void SortByKeys();

    std::vector<Line> m_lines;
    std::vector<char> m_texts;
    std::vector<BYTE> m_keys;
};
