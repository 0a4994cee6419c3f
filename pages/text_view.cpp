/*
 * Implements a window class that shows and edits raw bytes as fixed-pitch lines, and answers
 * WM_SETTEXT, WM_GETTEXT and a set of EM_ messages the way an edit control does. TextViewProcedure
 * creates a CTextView on WM_NCCREATE, keeps its pointer in the window's extra bytes, passes every
 * later message to Handle and deletes the view on WM_NCDESTROY. The bytes sit in m_text, and
 * m_lineStarts indexes them; IndexLines must run after every change to m_text before LineOf,
 * ColumnOf or painting use the index. The caret and anchor are byte offsets whose minimum and
 * maximum bound the selection, and scrolling counts lines and tab-expanded columns, clamped in
 * ScrollTo. Other code reaches the bytes through TextViewBytes and SetTextViewBytes, which check
 * the class name first.
 */
#include "pages/text_view.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <string>

#include "skin/skin_gdi.h"

namespace
{
enum
{
    // Tab stops fall on multiples of this: a tab at column 3 moves to column 8, and one at column
    // 8 moves to 16.
    TAB_COLUMNS = 8,
    MARGIN = 2,              // pixels left of the first column
    // Lines scrolled for each WHEEL_DELTA of wheel rotation.
    WHEEL_LINES = 3,
    // Converted to a pixel height for the screen's vertical resolution in the constructor.
    FONT_POINTS = 9
};

// The state of one view window, owned through the window's extra bytes: the text and its line
// index, the caret and anchor, and the scroll position.
class CTextView
{
public:
    explicit CTextView(HWND window);
    ~CTextView();

    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    // The reference stays valid only until the next change to the text or the window's
    // destruction.
    const std::vector<char>& Bytes() const { return m_text; }
    // Replaces the whole text and resets the caret, scroll position and modified flag. Returns
    // FALSE with the text left empty when memory runs out.
    BOOL SetBytes(const char* bytes, size_t size);

private:
    // ---- The text ----
    void IndexLines();
    size_t LineCount() const { return m_lineStarts.size(); }
    // The line that holds the offset. An offset equal to a line's start belongs to that line.
    size_t LineOf(size_t offset) const;
    size_t LineStart(size_t line) const { return m_lineStarts[line]; }
    // The end of the line's shown bytes: before its CR LF or LF.
    size_t LineShownEnd(size_t line) const;
    int ColumnOf(size_t offset) const;
    // The byte boundary in the line nearest to a column. It is never past the line's shown end.
    size_t OffsetAt(size_t line, int column) const;
    size_t SelectionStart() const { return std::min(m_caret, m_anchor); }
    size_t SelectionEnd() const { return std::max(m_caret, m_anchor); }
    BOOL ReplaceSelection(const char* bytes, size_t size);
    size_t NextOffset(size_t offset) const;
    size_t PreviousOffset(size_t offset) const;

    // ---- Moving and showing ----
    void MoveCaret(size_t offset, BOOL extend, BOOL keepColumn = FALSE);
    void ScrollToCaret();
    void ScrollTo(long long top, long long left);
    void UpdateScrollBars();
    void PlaceCaret();
    int VisibleRows() const;
    int VisibleColumns() const;
    void Paint();
    void PaintLine(HDC dc, size_t line, int y, const RECT& client);
    size_t OffsetFromPoint(int x, int y) const;

    // ---- Input ----
    void OnKeyDown(UINT key);
    void OnChar(UINT code);
    void OnScroll(int bar, UINT request);
    void Copy() const;
    void Paste();
    void SetTextFromString(const char* text);
    LRESULT GetText(char* buffer, size_t size) const;

    HWND m_window;
    std::vector<char> m_text;
    // Each line's first byte. The list always begins with 0 and gains one entry per LF, so a text
    // ending in LF has an empty last line.
    std::vector<size_t> m_lineStarts;
    // The widest line in columns, with each tab counted as a full 8 columns, capped at INT_MAX /
    // 2.
    int m_widestColumns = 0;
    size_t m_caret = 0;
    // The fixed end of the selection. It equals m_caret when nothing is selected.
    size_t m_anchor = 0;
    // Kept across Up, Down and page moves, so passing a short line does not lose the column.
    int m_wantedColumn = 0;
    long long m_top = 0;     // first line in sight
    long long m_left = 0;    // first column in sight
    BOOL m_modified = FALSE;
    BOOL m_focused = FALSE;
    // Set only while the left button is down and the window holds the capture.
    BOOL m_selecting = FALSE;
    CFontHandle m_font;
    // These defaults stay in force if GetTextMetricsA fails.
    int m_charWidth = 8;
    int m_lineHeight = 16;
};

CTextView::CTextView(HWND window) : m_window(window)
{
    HDC screen = GetDC(window);
    // A negative height asks for the character height in pixels: 9 points at 96 dpi gives
    // -MulDiv(9, 96, 72) = -12.
    int height = -MulDiv(FONT_POINTS, GetDeviceCaps(screen, LOGPIXELSY), 72);
    m_font.Reset(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New"));
    {
        // The stock fixed font stands in when CreateFontA fails. Paint selects the same fallback,
        // so these metrics match what is drawn.
        CSelectObject font(screen, m_font.Get() ? static_cast<HGDIOBJ>(m_font.Get()) : GetStockObject(ANSI_FIXED_FONT));
        TEXTMETRICA metrics;
        if (GetTextMetricsA(screen, &metrics))
        {
            // Every column is placed by this width alone; PaintLine forces each glyph to this
            // advance.
            m_charWidth = metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : 8;
            m_lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
        }
    }
    ReleaseDC(window, screen);
    // Leaves m_lineStarts holding the single entry 0, so LineOf works before any text arrives.
    IndexLines();
}

CTextView::~CTextView() {}

BOOL CTextView::SetBytes(const char* bytes, size_t size)
{
    try
    {
        m_text.assign(bytes, bytes + size);
        IndexLines();
    }
    catch (const std::bad_alloc&)
    {
        // On failure the view is left empty, with the index rebuilt to match.
        m_text.clear();
        IndexLines();
        return FALSE;
    }
    // New text starts at its top-left, with no selection and unmodified.
    m_caret = m_anchor = 0;
    m_wantedColumn = 0;
    m_top = m_left = 0;
    m_modified = FALSE;
    UpdateScrollBars();
    PlaceCaret();
    InvalidateRect(m_window, NULL, TRUE);
    return TRUE;
}

// One pass over the bytes: where each line starts, and the widest line for the horizontal
// scroll bar (a tab counted as its widest).
void CTextView::IndexLines()
{
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    m_widestColumns = 0;
    const char* begin = m_text.data();
    const char* end = begin + m_text.size();
    const char* line = begin;
    while (line < end)
    {
        // Each LF ends a line. The next line starts after it, even when nothing follows.
        const char* feed = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
        const char* lineEnd = feed ? feed : end;
        long long columns = lineEnd - line;
        // Each tab adds 7 more columns than its byte, an upper bound. "a\tb" counts 3 + 7 = 10
        // columns, though it shows as 9.
        if (memchr(line, '\t', static_cast<size_t>(lineEnd - line)))
            columns += (TAB_COLUMNS - 1) * std::count(line, lineEnd, '\t');
        if (columns > m_widestColumns)
            m_widestColumns = columns > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(columns);
        // A last line without an LF ends the scan without adding a start.
        if (!feed)
            break;
        line = feed + 1;
        m_lineStarts.push_back(static_cast<size_t>(line - begin));
    }
}

size_t CTextView::LineOf(size_t offset) const
{
    return static_cast<size_t>(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset) -
                               m_lineStarts.begin()) -
           1;
}

size_t CTextView::LineShownEnd(size_t line) const
{
    // Every line but the last ends at its LF, which is one byte before the next start. The last
    // line runs to the end of the text.
    size_t end = line + 1 < LineCount() ? m_lineStarts[line + 1] - 1 : m_text.size();   // at the LF
    if (end > m_lineStarts[line] && line + 1 < LineCount() && m_text[end - 1] == '\r')
        --end;
    return end;
}

int CTextView::ColumnOf(size_t offset) const
{
    size_t line = LineOf(offset);
    int column = 0;
    for (size_t i = LineStart(line); i < offset; ++i)
        column = m_text[i] == '\t' ? (column / TAB_COLUMNS + 1) * TAB_COLUMNS : column + 1;
    return column;
}

size_t CTextView::OffsetAt(size_t line, int column) const
{
    size_t end = LineShownEnd(line);
    int at = 0;
    for (size_t i = LineStart(line); i < end; ++i)
    {
        int next = m_text[i] == '\t' ? (at / TAB_COLUMNS + 1) * TAB_COLUMNS : at + 1;
        // A column inside a byte's span goes before the byte when it is nearer the span's start,
        // and after it otherwise. For a tab spanning 0 to 8, column 3 gives i and column 5 gives i
        // + 1. A tie at column 4 goes after.
        if (column < next && column - at < next - column)
            return i;
        if (column < next)
            return i + 1;
        at = next;
    }
    // A column past the line's end lands at its shown end, before any CR LF.
    return end;
}

// A CR LF is stepped over as one.
size_t CTextView::NextOffset(size_t offset) const
{
    if (offset >= m_text.size())
        return m_text.size();
    // The caret never stops between a CR and its LF.
    if (m_text[offset] == '\r' && offset + 1 < m_text.size() && m_text[offset + 1] == '\n')
        return offset + 2;
    return offset + 1;
}

size_t CTextView::PreviousOffset(size_t offset) const
{
    if (offset == 0)
        return 0;
    // Steps back over a CR LF as one, like NextOffset.
    if (m_text[offset - 1] == '\n' && offset >= 2 && m_text[offset - 2] == '\r')
        return offset - 2;
    return offset - 1;
}

BOOL CTextView::ReplaceSelection(const char* bytes, size_t size)
{
    size_t start = SelectionStart();
    size_t end = SelectionEnd();
    try
    {
        // Erasing before inserting shifts no offsets: the new bytes go in exactly at start.
        m_text.erase(m_text.begin() + static_cast<ptrdiff_t>(start), m_text.begin() + static_cast<ptrdiff_t>(end));
        m_text.insert(m_text.begin() + static_cast<ptrdiff_t>(start), bytes, bytes + size);
        IndexLines();
    }
    catch (const std::bad_alloc&)
    {
        // Whatever the text holds after the failure is reindexed, and the caret is clamped into
        // it.
        IndexLines();
        m_caret = m_anchor = std::min(start, m_text.size());
        return FALSE;
    }
    // The caret goes after the inserted bytes, with no selection left.
    m_caret = m_anchor = start + size;
    m_wantedColumn = ColumnOf(m_caret);
    m_modified = TRUE;
    // The ranges change with the text, and ScrollToCaret updates the bars again only when the
    // position moves.
    UpdateScrollBars();
    ScrollToCaret();
    InvalidateRect(m_window, NULL, FALSE);
    PlaceCaret();
    return TRUE;
}

void CTextView::MoveCaret(size_t offset, BOOL extend, BOOL keepColumn)
{
    // Remembered so that collapsing a selection repaints and clears its highlight.
    BOOL hadSelection = m_caret != m_anchor;
    m_caret = std::min(offset, m_text.size());
    if (!extend)
        m_anchor = m_caret;
    // Vertical moves pass keepColumn, so m_wantedColumn outlives a short line in between.
    if (!keepColumn)
        m_wantedColumn = ColumnOf(m_caret);
    ScrollToCaret();
    // Repaints only when the highlight can change. A plain caret move just moves the system caret.
    if (extend || hadSelection)
        InvalidateRect(m_window, NULL, FALSE);
    PlaceCaret();
}

int CTextView::VisibleRows() const
{
    RECT client;
    GetClientRect(m_window, &client);
    int rows = client.bottom / m_lineHeight;
    // At least one row, even in a window shorter than a line, so page steps never become zero.
    return rows > 0 ? rows : 1;
}

int CTextView::VisibleColumns() const
{
    RECT client;
    GetClientRect(m_window, &client);
    int columns = (client.right - MARGIN) / m_charWidth;
    return columns > 0 ? columns : 1;
}

void CTextView::ScrollToCaret()
{
    long long line = static_cast<long long>(LineOf(m_caret));
    long long column = ColumnOf(m_caret);
    long long top = m_top;
    long long left = m_left;
    if (line < top)
        top = line;
    else if (line >= top + VisibleRows())
        top = line - VisibleRows() + 1;
    if (column < left)
        left = column;
    else if (column >= left + VisibleColumns())
        left = column - VisibleColumns() + 1;
    ScrollTo(top, left);
}

void CTextView::ScrollTo(long long top, long long left)
{
    // Top stops where the last line reaches the bottom row: with 100 lines and 20 rows, 80. Left
    // may go one column past the widest line, so a caret after a line's end can be seen.
    long long lastTop = static_cast<long long>(LineCount()) - VisibleRows();
    long long lastLeft = static_cast<long long>(m_widestColumns) + 1 - VisibleColumns();
    top = std::max(0LL, std::min(top, std::max(0LL, lastTop)));
    left = std::max(0LL, std::min(left, std::max(0LL, lastLeft)));
    // Nothing moved, so nothing is repainted.
    if (top == m_top && left == m_left)
        return;
    m_top = top;
    m_left = left;
    UpdateScrollBars();
    InvalidateRect(m_window, NULL, FALSE);
    PlaceCaret();
}

void CTextView::UpdateScrollBars()
{
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    // SIF_DISABLENOSCROLL keeps a bar shown but disabled when everything fits.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMax = static_cast<int>(LineCount() - 1);
    info.nPage = static_cast<UINT>(VisibleRows());
    info.nPos = static_cast<int>(m_top);
    SetScrollInfo(m_window, SB_VERT, &info, TRUE);
    // The range 0 to widest holds one column more than the widest line, as lastLeft in ScrollTo
    // does.
    info.nMax = m_widestColumns;
    info.nPage = static_cast<UINT>(VisibleColumns());
    info.nPos = static_cast<int>(m_left);
    SetScrollInfo(m_window, SB_HORZ, &info, TRUE);
}

void CTextView::PlaceCaret()
{
    // The caret exists only between WM_SETFOCUS and WM_KILLFOCUS.
    if (!m_focused)
        return;
    long long line = static_cast<long long>(LineOf(m_caret));
    long long x = MARGIN + (ColumnOf(m_caret) - m_left) * m_charWidth;
    long long y = (line - m_top) * m_lineHeight;
    // The clamp keeps a caret far outside the client within int.
    SetCaretPos(static_cast<int>(std::max(-32000LL, std::min(x, 32000LL))),
                static_cast<int>(std::max(-32000LL, std::min(y, 32000LL))));
}

void CTextView::Paint()
{
    CPaintDC paint(m_window);
    if (!paint.IsValid())
        return;
    HDC dc = paint.Get();
    RECT client;
    GetClientRect(m_window, &client);
    CSelectObject font(dc, m_font.Get() ? static_cast<HGDIOBJ>(m_font.Get()) : GetStockObject(ANSI_FIXED_FONT));
    // These are the rows the update area touches; lastRow rounds up. WM_ERASEBKGND erases nothing,
    // so rows past the last line are filled here.
    int firstRow = paint.Paint().rcPaint.top / m_lineHeight;
    int lastRow = (paint.Paint().rcPaint.bottom + m_lineHeight - 1) / m_lineHeight;
    for (int row = firstRow; row <= lastRow; ++row)
    {
        long long line = m_top + row;
        int y = row * m_lineHeight;
        if (line < static_cast<long long>(LineCount()))
        {
            PaintLine(dc, static_cast<size_t>(line), y, client);
            continue;
        }
        RECT rest = {client.left, y, client.right, y + m_lineHeight};
        FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
    }
}

// The line as it is shown (tabs expanded, control bytes as blanks) in three runs: before, in and
// after the selection; each run fills its own background.
void CTextView::PaintLine(HDC dc, size_t line, int y, const RECT& client)
{
    std::string shown;
    // Each shown byte's starting column, and finally the line's end column.
    std::vector<int> columnOfByte;
    size_t start = LineStart(line);
    size_t end = LineShownEnd(line);
    int column = 0;
    for (size_t i = start; i < end; ++i)
    {
        columnOfByte.push_back(column);
        unsigned char c = static_cast<unsigned char>(m_text[i]);
        if (c == '\t')
        {
            int next = (column / TAB_COLUMNS + 1) * TAB_COLUMNS;
            shown.append(static_cast<size_t>(next - column), ' ');
            column = next;
            continue;
        }
        // Control bytes, NUL included, take one blank column each.
        shown.push_back(c < ' ' ? ' ' : static_cast<char>(c));
        ++column;
    }
    columnOfByte.push_back(column);
    auto columnAt = [&](size_t offset) {
        if (offset <= start)
            return 0;
        // A selection that runs past the shown end, through the CR LF, highlights one column more.
        // Selecting all of "ab\r\n" highlights columns 0 to 3.
        if (offset >= end)
            return column + (offset > end ? 1 : 0);   // a selected line end shows as one column
        return columnOfByte[offset - start];
    };
    int selectedFrom = columnAt(SelectionStart());
    int selectedTo = m_caret == m_anchor ? selectedFrom : columnAt(SelectionEnd());
    // A selection that misses the line leaves the middle run empty. One that starts exactly at the
    // shown end still counts.
    if (SelectionEnd() <= start || SelectionStart() > end)
        selectedFrom = selectedTo = 0;

    int from[3] = {0, selectedFrom, selectedTo};
    // The last run's end is large enough to reach any column. Its drawn right edge is the client's
    // right side.
    int to[3] = {selectedFrom, selectedTo, INT_MAX / 4};
    for (int run = 0; run < 3; ++run)
    {
        BOOL selected = run == 1;
        long long left = MARGIN + (static_cast<long long>(from[run]) - m_left) * m_charWidth;
        long long right = run == 2 ? client.right : MARGIN + (static_cast<long long>(to[run]) - m_left) * m_charWidth;
        if (run == 0)
            left = client.left;
        if (right <= left || right <= client.left || left >= client.right)
            continue;
        RECT box = {static_cast<int>(std::max<long long>(left, client.left)), y,
                    static_cast<int>(std::min<long long>(right, client.right)), y + m_lineHeight};
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        // Only the columns in sight are drawn.
        long long first = std::max<long long>({static_cast<long long>(from[run]), m_left, 0LL});
        long long last = std::min<long long>({static_cast<long long>(to[run]), static_cast<long long>(shown.size()),
                                              m_left + VisibleColumns() + 1});
        const char* text = last > first ? shown.data() + first : "";
        int count = last > first ? static_cast<int>(last - first) : 0;
        // Fixed advances keep every glyph on the column grid that ColumnOf and OffsetFromPoint
        // assume.
        std::vector<int> advances(static_cast<size_t>(count), m_charWidth);
        int x = static_cast<int>(MARGIN + (first - m_left) * m_charWidth);
        // ETO_OPAQUE fills the box even when count is 0, which paints empty runs and the rest of
        // the line.
        ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &box, text, static_cast<UINT>(count),
                    count ? advances.data() : NULL);
    }
}

size_t CTextView::OffsetFromPoint(int x, int y) const
{
    // A point above the window gives the line above the top, clamped to 0, so dragging upward
    // scrolls there.
    long long row = y < 0 ? -1 : y / m_lineHeight;
    long long line = std::max(0LL, std::min(m_top + row, static_cast<long long>(LineCount()) - 1));
    // Half a character width rounds to the nearest column: with width 8, x = 15 gives (13 + 4) / 8
    // = column 2.
    long long column = m_left + (x - MARGIN + m_charWidth / 2) / m_charWidth;
    // Points left of the margin, including negative x while dragging, map to the first visible
    // column.
    if (x < MARGIN)
        column = m_left;
    return OffsetAt(static_cast<size_t>(line), static_cast<int>(std::max(0LL, std::min(column, 0x7fffffffLL))));
}

void CTextView::OnKeyDown(UINT key)
{
    // GetKeyState is negative while the key is down.
    BOOL shift = GetKeyState(VK_SHIFT) < 0;
    BOOL control = GetKeyState(VK_CONTROL) < 0;
    size_t line = LineOf(m_caret);
    switch (key)
    {
    case VK_LEFT:
        // Without Shift, a selection collapses to its start or end instead of the caret moving.
        MoveCaret(!shift && m_caret != m_anchor ? SelectionStart() : PreviousOffset(m_caret), shift);
        break;
    case VK_RIGHT:
        MoveCaret(!shift && m_caret != m_anchor ? SelectionEnd() : NextOffset(m_caret), shift);
        break;
    case VK_UP:
        if (line > 0)
            MoveCaret(OffsetAt(line - 1, m_wantedColumn), shift, TRUE);
        break;
    case VK_DOWN:
        if (line + 1 < LineCount())
            MoveCaret(OffsetAt(line + 1, m_wantedColumn), shift, TRUE);
        break;
    case VK_PRIOR:
    case VK_NEXT:
    {
        // The page keys scroll one page and move the caret the same number of lines, clamped to
        // the first and last lines, at the wanted column.
        long long step = key == VK_PRIOR ? -VisibleRows() : VisibleRows();
        long long target = std::max(0LL, std::min(static_cast<long long>(line) + step,
                                                  static_cast<long long>(LineCount()) - 1));
        ScrollTo(m_top + step, m_left);
        MoveCaret(OffsetAt(static_cast<size_t>(target), m_wantedColumn), shift, TRUE);
        break;
    }
    case VK_HOME:
        // Home goes to the line's start, Ctrl+Home to the text's start. End stops before the CR
        // LF.
        MoveCaret(control ? 0 : LineStart(line), shift);
        break;
    case VK_END:
        MoveCaret(control ? m_text.size() : LineShownEnd(line), shift);
        break;
    case VK_DELETE:
        // With no selection, Delete removes the next character, and a CR LF goes as one.
        // Shift+Delete cuts.
        if (m_caret == m_anchor)
            m_anchor = NextOffset(m_caret);
        if (shift)
            Copy();
        ReplaceSelection("", 0);
        break;
    case VK_INSERT:
        // Ctrl+Insert copies and Shift+Insert pastes.
        if (control)
            Copy();
        else if (shift)
            Paste();
        break;
    case VK_RETURN:
        // Only Ctrl+Enter comes here (see WM_GETDLGCODE).
        ReplaceSelection("\r\n", 2);
        break;
    default:
        break;
    }
}

void CTextView::OnChar(UINT code)
{
    switch (code)
    {
    case 1:   // Ctrl+A
        // The anchor at 0, extended to the end, selects the whole text.
        m_anchor = 0;
        MoveCaret(m_text.size(), TRUE);
        return;
    case 3:   // Ctrl+C
        Copy();
        return;
    case 22:   // Ctrl+V
        Paste();
        return;
    case 24:   // Ctrl+X
        Copy();
        ReplaceSelection("", 0);
        return;
    case '\b':
        // With no selection, Backspace removes the previous character, and a CR LF goes as one.
        if (m_caret == m_anchor)
            m_anchor = PreviousOffset(m_caret);
        ReplaceSelection("", 0);
        return;
    default:
        break;
    }
    // Enter's CR and Ctrl+Enter's LF fall below ' ' and are dropped here. New lines come only from
    // OnKeyDown.
    if (code == '\t' || code >= ' ')
    {
        char c = static_cast<char>(code);
        ReplaceSelection(&c, 1);
    }
}

void CTextView::Copy() const
{
    size_t start = SelectionStart();
    size_t size = SelectionEnd() - start;
    // An empty selection leaves the clipboard as it was.
    if (size == 0 || !OpenClipboard(m_window))
        return;
    EmptyClipboard();
    // CF_TEXT ends at its first zero, so NUL bytes are copied as spaces to keep the whole
    // selection.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size + 1);
    char* copy = memory ? static_cast<char*>(GlobalLock(memory)) : NULL;
    if (copy)
    {
        for (size_t i = 0; i < size; ++i)
            copy[i] = m_text[start + i] == '\0' ? ' ' : m_text[start + i];
        copy[size] = '\0';
        GlobalUnlock(memory);
        // The clipboard owns the memory only when SetClipboardData succeeds. Otherwise it is freed
        // here.
        if (!SetClipboardData(CF_TEXT, memory))
            GlobalFree(memory);
    }
    else if (memory)
        GlobalFree(memory);
    CloseClipboard();
}

void CTextView::Paste()
{
    if (!OpenClipboard(m_window))
        return;
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* text = data ? static_cast<const char*>(GlobalLock(data)) : NULL;
    if (text)
    {
        // A private copy lets the clipboard close before the text is inserted. The copy ends at
        // the data's first zero.
        std::string copy(text);
        GlobalUnlock(data);
        CloseClipboard();
        ReplaceSelection(copy.data(), copy.size());
        return;
    }
    CloseClipboard();
}

void CTextView::OnScroll(int bar, UINT request)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    // This read supplies nTrackPos, the thumb's full 32-bit position while it is dragged.
    GetScrollInfo(m_window, bar, &info);
    long long position = bar == SB_VERT ? m_top : m_left;
    long long page = bar == SB_VERT ? VisibleRows() : VisibleColumns();
    switch (request)
    {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = 0; break;
    // nMax is past the last full page, and ScrollTo clamps it back.
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
    }
    if (bar == SB_VERT)
        ScrollTo(position, m_left);
    else
        ScrollTo(m_top, position);
}

void CTextView::SetTextFromString(const char* text)
{
    SetBytes(text ? text : "", text ? strlen(text) : 0);
}

LRESULT CTextView::GetText(char* buffer, size_t size) const
{
    if (!buffer || size == 0)
        return 0;
    // The copy is truncated to size - 1 bytes, and NULs become spaces as in Copy. The return value
    // leaves out the terminator.
    size_t count = std::min(size - 1, m_text.size());
    for (size_t i = 0; i < count; ++i)
        buffer[i] = m_text[i] == '\0' ? ' ' : m_text[i];
    buffer[count] = '\0';
    return static_cast<LRESULT>(count);
}

LRESULT CTextView::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Paint fills every pixel itself, so skipping the erase avoids flicker.
        return 1;
    case WM_SIZE:
        // Page sizes change with the window. Clamping again removes space left past the last line
        // or column.
        UpdateScrollBars();
        ScrollTo(m_top, m_left);
        InvalidateRect(m_window, NULL, FALSE);
        return 0;
    case WM_SETFOCUS:
        m_focused = TRUE;
        // The caret is one pixel wide and one line high, and is created anew on each focus.
        CreateCaret(m_window, NULL, 1, m_lineHeight);
        PlaceCaret();
        ShowCaret(m_window);
        return 0;
    case WM_KILLFOCUS:
        m_focused = FALSE;
        DestroyCaret();
        return 0;
    case WM_GETDLGCODE:
    {
        // DLGC_HASSETSEL asks the dialog manager to select the whole text when focus arrives by
        // Tab.
        LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        // Enter is the dialog's (its default button); Ctrl+Enter starts a new line.
        if (message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN && GetKeyState(VK_CONTROL) < 0)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(m_window);
        SetCapture(m_window);
        m_selecting = TRUE;
        // With Shift held, a click extends from the existing anchor.
        MoveCaret(OffsetFromPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))),
                  (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_MOUSEMOVE:
        if (m_selecting)
            MoveCaret(OffsetFromPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))), TRUE);
        return 0;
    case WM_LBUTTONUP:
    // A drag also ends when another window takes the capture.
    case WM_CAPTURECHANGED:
        if (m_selecting && GetCapture() == m_window)
            ReleaseCapture();
        m_selecting = FALSE;
        return 0;
    case WM_MOUSEWHEEL:
        // The delta is positive when the wheel turns away from the user, which scrolls up. A delta
        // of 240 moves 6 lines; parts of a notch are dropped.
        ScrollTo(m_top - static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA * WHEEL_LINES, m_left);
        return 0;
    case WM_VSCROLL:
        OnScroll(SB_VERT, LOWORD(wParam));
        return 0;
    case WM_HSCROLL:
        OnScroll(SB_HORZ, LOWORD(wParam));
        return 0;
    case WM_SETTEXT:
        SetTextFromString(reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_GETTEXT:
        return GetText(reinterpret_cast<char*>(lParam), static_cast<size_t>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_text.size());
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font.Get());
    case WM_SETFONT:
        return 0;   // the view keeps its fixed-pitch font
    case EM_GETSEL:
        // The pointers receive full offsets, while the return value packs both, each capped at
        // 0xFFFF.
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelectionStart());
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelectionEnd());
        return MAKELRESULT(std::min<size_t>(SelectionStart(), 0xFFFF), std::min<size_t>(SelectionEnd(), 0xFFFF));
    case EM_SETSEL:
    {
        size_t size = m_text.size();
        // Read as signed int so that -1 is seen.
        long long start = static_cast<int>(wParam);
        long long end = static_cast<int>(lParam);
        if (start < 0)
        {
            m_anchor = m_caret;   // -1: no selection, the caret stays
            MoveCaret(m_caret, FALSE);
            return 0;
        }
        // An end of -1 selects to the end of the text. A start after the end selects backward,
        // with the caret at the end.
        if (end < 0)
            end = static_cast<long long>(size);
        m_anchor = static_cast<size_t>(std::min<long long>(start, static_cast<long long>(size)));
        MoveCaret(static_cast<size_t>(std::min<long long>(end, static_cast<long long>(size))), TRUE);
        return 0;
    }
    case EM_REPLACESEL:
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        ReplaceSelection(text ? text : "", text ? strlen(text) : 0);
        return 0;
    }
    case EM_GETMODIFY:
        // ReplaceSelection sets this flag and SetBytes clears it.
        return m_modified;
    case EM_SETMODIFY:
        m_modified = wParam != 0;
        return 0;
    case EM_SETLIMITTEXT:
        // The text has no limit, so the request is accepted and ignored.
        return 0;
    default:
        return DefWindowProcA(m_window, msg, wParam, lParam);
    }
}

CTextView* ViewOf(HWND window)
{
    return reinterpret_cast<CTextView*>(GetWindowLongPtrA(window, 0));
}

LRESULT CALLBACK TextViewProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        // Returning FALSE from WM_NCCREATE makes the window's creation fail.
        CTextView* view = new (std::nothrow) CTextView(window);
        if (!view)
            return FALSE;
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(view));
    }
    // Messages that come before WM_NCCREATE find no view and go to DefWindowProcA.
    CTextView* view = ViewOf(window);
    if (msg == WM_NCDESTROY)
    {
        // The slot is cleared before the delete, so no later message reaches the freed view.
        SetWindowLongPtrA(window, 0, 0);
        delete view;
        return DefWindowProcA(window, msg, wParam, lParam);
    }
    if (!view)
        return DefWindowProcA(window, msg, wParam, lParam);
    return view->Handle(msg, wParam, lParam);
}
}

BOOL RegisterTextViewClass(HINSTANCE instance)
{
    WNDCLASSA windowClass = {};
    // Registering again for the same instance counts as success.
    if (GetClassInfoA(instance, TEXT_VIEW_CLASS, &windowClass))
        return TRUE;
    windowClass.style = CS_DBLCLKS | CS_GLOBALCLASS;   // found by the dialog manager whatever module creates it
    windowClass.lpfnWndProc = TextViewProcedure;
    // One pointer slot at offset 0, which ViewOf reads.
    windowClass.cbWndExtra = sizeof(CTextView*);
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(NULL, IDC_IBEAM);
    // No background brush: Paint fills the whole client area.
    windowClass.hbrBackground = NULL;
    windowClass.lpszClassName = TEXT_VIEW_CLASS;
    return RegisterClassA(&windowClass) != 0;
}

const std::vector<char>* TextViewBytes(HWND view)
{
    char className[64] = {0};
    GetClassNameA(view, className, sizeof(className));
    // Checking the class first keeps slot 0 of another class's window from being read as a view.
    CTextView* state = strcmp(className, TEXT_VIEW_CLASS) == 0 ? ViewOf(view) : NULL;
    return state ? &state->Bytes() : NULL;
}

BOOL SetTextViewBytes(HWND view, const char* bytes, size_t size)
{
    char className[64] = {0};
    GetClassNameA(view, className, sizeof(className));
    CTextView* state = strcmp(className, TEXT_VIEW_CLASS) == 0 ? ViewOf(view) : NULL;
    return state ? state->SetBytes(bytes, size) : FALSE;
}
