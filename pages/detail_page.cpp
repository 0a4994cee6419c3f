#include "pages/detail_page.h"

#include "repair/repair.h"

#include <string.h>

#include "base/handles.h"
#include "base/key_walk.h"
#include "base/lineio.h"
#include "base/textout.h"
#include "fw/dialog_template.h"
#include "fw/winapp.h"
#include "pages/pending_lines.h"
#include "repair/repair.h"

namespace
{
enum
{
    MAX_LINE_SIZE = 1024,
    LIST_TEXT_SIZE = CSkinListBox::TEXT_SIZE,
    NUMBER_TEXT_SIZE = 16,
    // What the scanners list of a value: a name of up to 99 characters (longer ones are passed
    // over) and up to 260 bytes of its data.
    LISTED_NAME_SIZE = 100,
    LISTED_DATA_SIZE = 261
};

volatile LONG g_outstandingRecords = 0;

// The page's procedure while its list is destroyed (see CDetailPage::DestroyList).
thread_local WNDPROC t_pageProcedure = NULL;

LRESULT CALLBACK AnswerDeleteItem(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DELETEITEM)
        return TRUE;
    return ::CallWindowProcA(t_pageProcedure, window, msg, wParam, lParam);
}

// The first "=" in [from, end), or NULL.
char* NextSeparator(char* from, char* end)
{
    return static_cast<char*>(memchr(from, '=', static_cast<size_t>(end - from)));
}

char* LastSeparator(char* from, char* end)
{
    for (char* p = end; p > from; --p)
        if (p[-1] == '=')
            return p - 1;
    return NULL;
}

// Splits [from, end) into `count` fields at the next "=" each, the last taking the rest.
BOOL SplitLeftToRight(char* from, char* end, char** fields, int count)
{
    for (int i = 0; i < count - 1; ++i)
    {
        char* separator = NextSeparator(from, end);
        if (!separator)
            return FALSE;
        *separator = '\0';
        fields[i] = from;
        from = separator + 1;
    }
    fields[count - 1] = from;
    return TRUE;
}
}

BOOL SplitResultLine(char* line, int length, int start, char** fields, int count, SplitRule rule)
{
    if (length <= 0 || count <= 0 || line[length - 1] != '\r' || start < 0 || start > length - 1)
        return FALSE;
    char* end = line + length - 1;   // the CR
    *end = '\0';
    char* from = line + start;
    if (rule == LAST_FIELD_TO_LINE_END || count == 1)
        return SplitLeftToRight(from, end, fields, count);

    char* last = LastSeparator(from, end);
    if (!last)
        return FALSE;
    *last = '\0';
    fields[count - 1] = last + 1;
    return SplitLeftToRight(from, last, fields, count - 1);
}

namespace
{
int CountSeparators(const char* text)
{
    int count = 0;
    for (const char* p = text; *p; ++p)
        count += *p == '=';
    return count;
}

// Whether `listed` is what a scanner writes for this value at the head of its line.
BOOL ListsValue(const char* listed, const char* valueName, const char* data, int fieldCount, BOOL dataListed)
{
    size_t nameLength = strlen(valueName);
    if (strncmp(listed, valueName, nameLength) != 0 || listed[nameLength] != '=')
        return FALSE;
    if (!dataListed)
        return TRUE;
    const char* rest = listed + nameLength + 1;
    size_t dataLength = strlen(data);
    if (strncmp(rest, data, dataLength) != 0)
        return FALSE;
    return fieldCount == 2 ? rest[dataLength] == '\0' : rest[dataLength] == '=';
}
}

BOOL FindListedValue(HKEY root, const char* path, const char* listed, int fieldCount, BOOL dataListed, char* name,
                     size_t size)
{
    if (CountSeparators(listed) == fieldCount - 1)
    {
        const char* separator = strchr(listed, '=');
        size_t length = separator ? static_cast<size_t>(separator - listed) : strlen(listed);
        if (length >= size)
            return FALSE;
        memcpy(name, listed, length);
        name[length] = '\0';
        return TRUE;
    }
    CRegKey key;
    if (key.Open(root, path) != ERROR_SUCCESS)
        return FALSE;
    char valueName[LISTED_NAME_SIZE];
    char data[LISTED_DATA_SIZE];
    char match[LISTED_NAME_SIZE] = {0};
    int matches = 0;
    ForEachValue(key, valueName, sizeof(valueName), data, sizeof(data), [&](const char* found, const char* text, DWORD) {
        if (!ListsValue(listed, found, text, fieldCount, dataListed))
            return;
        if (++matches == 1)
            CopyText(match, sizeof(match), found);
    });
    if (matches != 1 || strlen(match) >= size)
        return FALSE;
    CopyText(name, size, match);
    return TRUE;
}

CDetailPage::CDetailPage(const PageLayout& layout)
    : CPropertyPage(layout.dialogId), m_nObjects(0), m_layout(layout)
{
    for (int i = 0; i < 2; ++i)
        m_buttons[i].SetIcon(layout.buttons[i].icon);
    if (CopyDialogTemplateWithFont(AfxGetResourceHandle(), MAKEINTRESOURCEA(layout.dialogId), GetPropertySheetFont(),
                                   &m_template))
    {
        m_psp.dwFlags |= PSP_DLGINDIRECT;
        m_psp.pResource = reinterpret_cast<LPCDLGTEMPLATE>(m_template.data());
    }
}

CDetailPage::~CDetailPage()
{
    // A page whose window went without WM_CLOSE still owes its records.
    if (m_list.m_hWnd)
        FreeRecords();
}

LONG CDetailPage::OutstandingRecords()
{
    return g_outstandingRecords;
}

int CDetailPage::FormatRecordLine(const void*, char*, size_t) const
{
    return 0;
}

void CDetailPage::DoDataExchange(CDataExchange* pDX)
{
    // The list is attached, not subclassed: it draws itself through the WM_DRAWITEM the page
    // passes on, and the messages that fill it with thousands of lines go straight to it.
    if (!m_list.m_hWnd)
        m_list.Attach(::GetDlgItem(m_hWnd, m_layout.listId));
    for (int i = 0; i < 2; ++i)
        if (m_layout.buttons[i].id)
            DDX_Control(pDX, m_layout.buttons[i].id, m_buttons[i]);
}

BOOL CDetailPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The list measured its items before it was attached to the skinned list.
    m_list.SendMessage(LB_SETITEMHEIGHT, 0, CSkinListBox::ITEM_HEIGHT);
    for (int i = 0; i < 2; ++i)
        m_buttons[i].SetIcon(m_layout.buttons[i].icon);
    CHandle file(CreateFileA(m_layout.resultFile, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL));
    if (file.IsValid())
        FillList(file);
    return TRUE;
}

void CDetailPage::FillList(HANDLE file)
{
    CPendingLines pending;
    ReadLines(file, &pending);
    // A sorted list inserting one line at a time moves every line after the new one: it is
    // handed its lines in its own order instead, each appended at the end.
    BOOL inListOrder = pending.SortLikeList(GetUserDefaultLCID());
    m_list.SendMessage(WM_SETREDRAW, FALSE);
    m_list.SendMessage(LB_INITSTORAGE, pending.Count(), pending.TextBytes());
    for (size_t i = 0; i < pending.Count(); ++i)
    {
        void* record = pending.Record(i);
        LRESULT index = m_list.SendMessage(inListOrder ? LB_INSERTSTRING : LB_ADDSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(pending.Text(i)));
        if (index < 0 || m_list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index),
                                            reinterpret_cast<LPARAM>(record)) == LB_ERR)
        {
            if (index >= 0)
                m_list.SendMessage(LB_DELETESTRING, static_cast<WPARAM>(index));
            FreeRecord(record);
        }
    }
    m_list.SendMessage(WM_SETREDRAW, TRUE);
    m_list.Invalidate();
}

void CDetailPage::ReadLines(HANDLE file, CPendingLines* pending)
{
    int lineSize = m_layout.lineSize > MAX_LINE_SIZE ? MAX_LINE_SIZE : m_layout.lineSize;
    char line[MAX_LINE_SIZE];
    char text[LIST_TEXT_SIZE];
    CLineReader reader(file);
    BOOL restOfLongLine = FALSE;
    for (;;)
    {
        memset(line, 0, sizeof(line));
        int length = 0;
        if (!reader.Next(line, lineSize, &length))
            break;
        // A line too long for the buffer comes back cleared, its rest with the next read:
        // both parts are dropped.
        BOOL cut = length == lineSize;
        BOOL drop = cut || restOfLongLine;
        restOfLongLine = cut;
        if (drop)
            continue;
        if (length == 0)
            break;   // an empty line ends the file as the reader's callers have always read it

        void* record = NewRecord();
        if (!record)
            break;
        if (!ParseRecord(line, length, record))
        {
            FreeRecord(record);
            continue;
        }
        memset(text, 0, sizeof(text));
        RecordListText(record, text, sizeof(text));
        pending->Add(record, text);
    }
}

BOOL CDetailPage::OnCommand(UINT id, UINT code, HWND control)
{
    if (static_cast<int>(id) == m_layout.listId)
    {
        if (code == LBN_SELCHANGE)
            ShowSelection();
        return TRUE;
    }
    for (int i = 0; i < 2; ++i)
    {
        if (m_layout.buttons[i].id && static_cast<int>(id) == m_layout.buttons[i].id && code == BN_CLICKED)
        {
            OnAction(static_cast<int>(id));
            if (m_buttons[i].m_hWnd)
                m_buttons[i].ClearHover();
            return TRUE;
        }
    }
    return CPropertyPage::OnCommand(id, code, control);
}

void CDetailPage::ShowSelection()
{
    const void* record = EntryRecord(SelectedIndex());
    if (record)
        ShowRecord(record);
}

void CDetailPage::OnClose()
{
    FreeRecords();
    CPropertyPage::OnClose();
}

void CDetailPage::OnDestroy()
{
    FreeRecords();
    DestroyList();
    CPropertyPage::OnDestroy();
}

// An owner-drawn list tells its page of every line it lets go (WM_DELETEITEM). Through the
// page's own dispatch each of these costs a window-property lookup, which Wine makes a server
// call: seconds for a list of 200,000 lines. The records are gone by now, so the page need not
// hear of the lines: while the list is destroyed here, a procedure in front of the page's own
// answers them and passes every other message on.
void CDetailPage::DestroyList()
{
    HWND list = m_list.Detach();
    if (!list)
        return;
    t_pageProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnswerDeleteItem)));
    ::DestroyWindow(list);
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(t_pageProcedure));
    t_pageProcedure = NULL;
}

// Each line keeps its text; only its record goes (item data 0 is drawn as a plain line).
void CDetailPage::FreeRecords()
{
    int count = EntryCount();
    for (int i = 0; i < count; ++i)
    {
        void* record = EntryRecord(i);
        if (!record)
            continue;
        m_list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
        FreeRecord(record);
    }
}

int CDetailPage::EntryCount() const
{
    if (!m_list.m_hWnd)
        return 0;
    LRESULT count = ::SendMessageA(m_list.m_hWnd, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : static_cast<int>(count);
}

int CDetailPage::SelectedIndex() const
{
    if (!m_list.m_hWnd)
        return LB_ERR;
    return static_cast<int>(::SendMessageA(m_list.m_hWnd, LB_GETCURSEL, 0, 0));
}

void* CDetailPage::EntryRecord(int index) const
{
    if (!m_list.m_hWnd || index < 0)
        return NULL;
    LRESULT data = ::SendMessageA(m_list.m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return data == LB_ERR ? NULL : reinterpret_cast<void*>(data);
}

void CDetailPage::RemoveEntry(int index)
{
    void* record = EntryRecord(index);
    if (index < 0 || index >= EntryCount())
        return;
    m_list.SendMessage(LB_DELETESTRING, static_cast<WPARAM>(index));
    FreeRecord(record);
}

BOOL CDetailPage::RewriteResultFile()
{
    CHandle file(CreateReadableResultFile(m_layout.resultFile));
    if (!file.IsValid())
        return FALSE;
    int count = EntryCount();
    char line[MAX_LINE_SIZE];
    size_t lineSize = static_cast<size_t>(m_layout.lineSize > MAX_LINE_SIZE ? MAX_LINE_SIZE : m_layout.lineSize);
    for (int i = 0; i < count; ++i)
    {
        const void* record = EntryRecord(i);
        if (!record)
            continue;
        memset(line, 0, sizeof(line));
        int length = FormatRecordLine(record, line, lineSize);
        DWORD written = 0;
        if (length > 0)
            WriteFile(file, line, static_cast<DWORD>(length), &written, NULL);
    }
    return TRUE;
}

void CDetailPage::ShowField(int editId, const char* text)
{
    ::SetDlgItemTextA(m_hWnd, editId, text);
}

void CDetailPage::FieldText(int editId, char* text, size_t size) const
{
    if (size == 0)
        return;
    memset(text, 0, size);
    ::GetDlgItemTextA(m_hWnd, editId, text, static_cast<int>(size));
    text[size - 1] = '\0';
}

void CDetailPage::ShowNumberField(int editId, int number)
{
    char text[NUMBER_TEXT_SIZE];
    FormatText(text, sizeof(text), "%d", number);
    ShowField(editId, text);
}

int CDetailPage::Message(const char* text, const char* caption, UINT type)
{
    return MessageBox(text, caption, type);
}

// A repair refused for want of its undo record: that, not the page's failure text, is the news.
BOOL CDetailPage::ReportNotRecorded(const RepairResult& result)
{
    if (result.outcome != REPAIR_NOT_RECORDED)
        return FALSE;
    MessageBox(NotRecordedMessage(), "Prompt", MB_OK);
    return TRUE;
}

void* CDetailPage::NewRecord() const
{
    void* record = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, RecordSize());
    if (record)
        InterlockedIncrement(&g_outstandingRecords);
    return record;
}

void CDetailPage::FreeRecord(void* record)
{
    if (!record)
        return;
    HeapFree(GetProcessHeap(), 0, record);
    InterlockedDecrement(&g_outstandingRecords);
}
