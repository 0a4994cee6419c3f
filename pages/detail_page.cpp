#include "pages/detail_page.h"

#include "repair/repair.h"

#include <string.h>

#include "base/handles.h"
#include "base/key_walk.h"
#include "base/listed_text.h"
#include "base/lineio.h"
#include "base/textout.h"
#include "fw/dialog_template.h"
#include "fw/thread.h"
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

enum
{
    // A result file up to this size fills its list before the page is shown (a few thousand
    // lines take a few milliseconds); a larger one is read on a worker thread.
    BACKGROUND_FILL_BYTES = 512 * 1024,
    // The first lines shown while the rest is read: more than a screenful of any list.
    PREVIEW_LINES = 256,
    // The longest the page keeps its thread while it appends lines, and how many lines it
    // appends between looks at the clock.
    SLICE_MS = 40,
    FINISH_MS = INFINITE,
    LINES_PER_CLOCK_LOOK = 256,
    FILL_TIMER = 0x5046,
    WM_PAGE_FILL = WM_APP + 0x146
};

enum FillStage
{
    FILL_READING,     // the worker reads; the list is empty
    FILL_PREVIEW,     // the list shows the first lines read; their records are the worker's
    FILL_READ,        // the worker has ended; the whole file waits in list order
    FILL_APPENDING    // the list holds lines [0, next) of the whole file and owns their records
};

DWORD Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& frequency)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<DWORD>((now.QuadPart - from.QuadPart) * 1000 / frequency.QuadPart);
}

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

// Whether `listed` is what a scanner writes for this value at the head of its line: the value's
// name and data in their listed form.
BOOL ListsValue(const char* listed, const char* valueName, const char* data, size_t dataLength, int fieldCount,
                BOOL dataListed)
{
    CListedText listedName(valueName);
    if (strncmp(listed, listedName.Text(), listedName.Length()) != 0 || listed[listedName.Length()] != '=')
        return FALSE;
    if (!dataListed)
        return TRUE;
    const char* rest = listed + listedName.Length() + 1;
    CListedText listedData(data, dataLength);
    if (strncmp(rest, listedData.Text(), listedData.Length()) != 0)
        return FALSE;
    return fieldCount == 2 ? rest[listedData.Length()] == '\0' : rest[listedData.Length()] == '=';
}

// Whether the name a line lists is the value's name as it stands: its layout's separators only,
// and no "<", which may begin an escaped control byte.
BOOL NamesValueLiterally(const char* listed, int fieldCount)
{
    if (CountSeparators(listed) != fieldCount - 1)
        return FALSE;
    const char* separator = strchr(listed, '=');
    size_t length = separator ? static_cast<size_t>(separator - listed) : strlen(listed);
    return memchr(listed, '<', length) == NULL;
}
}

BOOL FindListedValue(HKEY root, const char* path, const char* listed, int fieldCount, BOOL dataListed, char* name,
                     size_t size)
{
    if (NamesValueLiterally(listed, fieldCount))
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
    ForEachValue(key, valueName, sizeof(valueName), data, sizeof(data),
                 [&](const char* found, const char* text, DWORD, size_t listedLength) {
                     if (!ListsValue(listed, found, text, listedLength, fieldCount, dataListed))
                         return;
                     if (++matches == 1)
                         CopyText(match, sizeof(match), found);
                 });
    if (matches != 1 || strlen(match) >= size)
        return FALSE;
    CopyText(name, size, match);
    return TRUE;
}

namespace
{
enum
{
    KEY_NAME_SIZE = 256   // registry key and value names of up to 255 characters
};

// FindListedSubkey and FindListedValueName: `walk` calls its visitor with each real name.
template <class Walk>
BOOL FindListedName(HKEY root, const char* path, const char* listed, char* name, size_t size, Walk walk)
{
    if (strlen(listed) >= size)
        return FALSE;
    if (!strchr(listed, '<'))
    {
        CopyText(name, size, listed);
        return TRUE;
    }
    CRegKey key;
    char match[KEY_NAME_SIZE] = {0};
    int matches = 0;
    if (key.Open(root, path) == ERROR_SUCCESS)
    {
        char found[KEY_NAME_SIZE];
        walk(key, found, static_cast<DWORD>(sizeof(found)), [&](const char* realName) {
            if (strcmp(CListedText(realName).Text(), listed) != 0)
                return;
            if (++matches == 1)
                CopyText(match, sizeof(match), realName);
        });
    }
    if (matches > 1 || strlen(match) >= size)
        return FALSE;
    CopyText(name, size, matches == 1 ? match : listed);
    return TRUE;
}
}

BOOL FindListedSubkey(HKEY root, const char* path, const char* listed, char* name, size_t size)
{
    return FindListedName(root, path, listed, name, size, [](const CRegKey& key, char* found, DWORD foundSize, auto visit) {
        ForEachSubkeyName(key, found, foundSize, visit);
    });
}

BOOL FindListedValueName(HKEY root, const char* path, const char* listed, char* name, size_t size)
{
    return FindListedName(root, path, listed, name, size, [](const CRegKey& key, char* found, DWORD foundSize, auto visit) {
        ForEachValueName(key, found, foundSize, visit);
    });
}

// What the worker thread reads for the page, and how far the page has come in showing it.
// The worker touches only the file, its own lines and the flags; the page takes the lines
// after the worker has posted that it is done with them.
class CDetailPage::CFill
{
public:
    CFill(CDetailPage* page, HANDLE file) : m_page(page), m_window(page->m_hWnd), m_file(file) {}
    ~CFill() { delete m_thread; }

    BOOL Start()
    {
        m_thread = AfxBeginThread(Read, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        if (!m_thread)
            return FALSE;
        m_thread->m_bAutoDelete = FALSE;
        m_thread->ResumeThread();
        return TRUE;
    }
    void WaitForWorker()
    {
        if (m_thread)
            ::WaitForSingleObject(m_thread->m_hThread, INFINITE);
    }
    void Cancel() { InterlockedExchange(&m_cancelled, 1); }
    BOOL Cancelled() const { return m_cancelled != 0; }

    // Called by the worker after every line it keeps.
    void LineRead()
    {
        if (m_previewPosted || m_lines.Count() < PREVIEW_LINES)
            return;
        PostPreview();
    }

    CPendingLines m_lines;
    CPendingLines m_preview;
    BOOL m_inListOrder = FALSE;
    BOOL m_previewInListOrder = FALSE;
    FillStage m_stage = FILL_READING;
    size_t m_next = 0;
    // The record of the preview line the user selected, selected again when its line comes.
    void* m_selected = NULL;

private:
    static UINT Read(LPVOID context)
    {
        CFill* fill = static_cast<CFill*>(context);
        fill->m_page->ReadLines(fill->m_file, &fill->m_lines, fill);
        fill->m_file.Close();
        if (fill->Cancelled())
            return 0;
        if (!fill->m_previewPosted)
            fill->PostPreview();
        fill->m_inListOrder = fill->m_lines.SortLikeList(GetUserDefaultLCID());
        ::PostMessageA(fill->m_window, WM_PAGE_FILL, FILL_READ, 0);
        return 0;
    }

    void PostPreview()
    {
        for (size_t i = 0; i < m_lines.Count(); ++i)
            m_preview.Add(m_lines.Record(i), m_lines.Text(i));
        m_previewInListOrder = m_preview.SortLikeList(GetUserDefaultLCID());
        m_previewPosted = TRUE;
        ::PostMessageA(m_window, WM_PAGE_FILL, FILL_PREVIEW, 0);
    }

    CDetailPage* m_page;
    HWND m_window;
    CHandle m_file;
    CWinThread* m_thread = NULL;
    volatile LONG m_cancelled = 0;
    BOOL m_previewPosted = FALSE;
};

CDetailPage::CDetailPage(const PageLayout& layout)
    : CPropertyPage(layout.dialogId), m_nObjects(0), m_layout(layout), m_fill(NULL)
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
    DiscardFill();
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
    if (!file.IsValid())
        return TRUE;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file, &size) && size.QuadPart > BACKGROUND_FILL_BYTES)
        StartFill(file.Detach());
    else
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

void CDetailPage::ReadLines(HANDLE file, CPendingLines* pending, CFill* fill)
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
        if (fill)
        {
            if (fill->Cancelled())
                break;
            fill->LineRead();
        }
    }
}

void CDetailPage::StartFill(HANDLE file)
{
    m_fill = new CFill(this, file);
    if (m_fill->Start())
        return;
    // No thread: the file is read here, as a small one is.
    delete m_fill;
    m_fill = NULL;
    CHandle again(CreateFileA(m_layout.resultFile, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL));
    if (again.IsValid())
        FillList(again);
}

LRESULT CDetailPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAGE_FILL)
    {
        OnFillMessage(wParam);
        return 0;
    }
    return CPropertyPage::WindowProc(msg, wParam, lParam);
}

// A message of a fill that has since been finished or discarded finds no fill, or one further on.
void CDetailPage::OnFillMessage(WPARAM stage)
{
    if (!m_fill)
        return;
    if (stage == FILL_PREVIEW && m_fill->m_stage == FILL_READING)
        ShowPreview();
    else if (stage == FILL_READ && m_fill->m_stage <= FILL_PREVIEW)
    {
        m_fill->WaitForWorker();
        m_fill->m_stage = FILL_READ;
        if (InsertSlice(SLICE_MS))
            ScheduleSlice();
    }
    else if (stage == FILL_APPENDING && m_fill->m_stage == FILL_APPENDING)
    {
        if (InsertSlice(SLICE_MS))
            ScheduleSlice();
    }
}

void CDetailPage::ShowPreview()
{
    const CPendingLines& preview = m_fill->m_preview;
    m_list.SendMessage(WM_SETREDRAW, FALSE);
    for (size_t i = 0; i < preview.Count(); ++i)
        AppendLine(preview, i, m_fill->m_previewInListOrder);
    m_list.SendMessage(WM_SETREDRAW, TRUE);
    m_list.Invalidate();
    m_fill->m_stage = FILL_PREVIEW;
}

void CDetailPage::AppendLine(const CPendingLines& lines, size_t index, BOOL inListOrder)
{
    LRESULT at = m_list.SendMessage(inListOrder ? LB_INSERTSTRING : LB_ADDSTRING, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(lines.Text(index)));
    if (at >= 0)
        m_list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(lines.Record(index)));
}

// Appends lines of the whole file until the budget is spent; TRUE while lines remain. The first
// slice takes the preview's lines away in the same redraw, so the list never shows empty.
BOOL CDetailPage::InsertSlice(DWORD budgetMs)
{
    LARGE_INTEGER frequency, began;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&began);
    CPendingLines& lines = m_fill->m_lines;
    int visibleBefore = EntryCount() - static_cast<int>(m_list.SendMessage(LB_GETTOPINDEX));
    m_list.SendMessage(WM_SETREDRAW, FALSE);
    if (m_fill->m_stage != FILL_APPENDING)
    {
        m_fill->m_selected = EntryRecord(SelectedIndex());
        m_list.SendMessage(LB_RESETCONTENT);
        m_list.SendMessage(LB_INITSTORAGE, lines.Count(), lines.TextBytes());
        m_fill->m_stage = FILL_APPENDING;
        visibleBefore = 0;
    }
    size_t& next = m_fill->m_next;
    while (next < lines.Count())
    {
        size_t end = next + LINES_PER_CLOCK_LOOK < lines.Count() ? next + LINES_PER_CLOCK_LOOK : lines.Count();
        for (; next < end; ++next)
        {
            void* record = lines.Record(next);
            LRESULT at = m_list.SendMessage(m_fill->m_inListOrder ? LB_INSERTSTRING : LB_ADDSTRING,
                                            static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(lines.Text(next)));
            if (at < 0 || m_list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(at),
                                             reinterpret_cast<LPARAM>(record)) == LB_ERR)
            {
                if (at >= 0)
                    m_list.SendMessage(LB_DELETESTRING, static_cast<WPARAM>(at));
                FreeRecord(record);
            }
            else if (record == m_fill->m_selected)
                m_list.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(at));
        }
        if (budgetMs != FINISH_MS && Milliseconds(began, frequency) >= budgetMs)
            break;
    }
    m_list.SendMessage(WM_SETREDRAW, TRUE);
    // Lines appended below the visible ones change only the scroll bar.
    RECT client;
    ::GetClientRect(m_list.m_hWnd, &client);
    if (visibleBefore * CSkinListBox::ITEM_HEIGHT < client.bottom)
        m_list.Invalidate();
    ::UpdateWindow(m_list.m_hWnd);
    if (next < lines.Count())
        return TRUE;
    EndFill();
    return FALSE;
}

// The next slice comes at once unless input or painting waits: a posted message would be taken
// before them, a timer message is taken after them.
void CDetailPage::ScheduleSlice()
{
    if (HIWORD(::GetQueueStatus(QS_INPUT | QS_PAINT)))
        ::SetTimer(m_hWnd, FILL_TIMER, USER_TIMER_MINIMUM, NULL);
    else
        ::PostMessageA(m_hWnd, WM_PAGE_FILL, FILL_APPENDING, 0);
}

void CDetailPage::OnTimer(UINT_PTR id)
{
    if (id != FILL_TIMER)
    {
        CPropertyPage::OnTimer(id);
        return;
    }
    ::KillTimer(m_hWnd, FILL_TIMER);
    if (m_fill && m_fill->m_stage == FILL_APPENDING && InsertSlice(SLICE_MS))
        ScheduleSlice();
}

void CDetailPage::FinishFill()
{
    if (!m_fill)
        return;
    m_fill->WaitForWorker();
    InsertSlice(FINISH_MS);
}

// Stops the worker and frees the records of the lines the list does not hold.
void CDetailPage::DiscardFill()
{
    if (!m_fill)
        return;
    m_fill->Cancel();
    m_fill->WaitForWorker();
    CPendingLines& lines = m_fill->m_lines;
    size_t first = m_fill->m_stage == FILL_APPENDING ? m_fill->m_next : 0;
    // The preview's lines point to records of the whole file's lines.
    if (m_fill->m_stage == FILL_PREVIEW && m_list.m_hWnd)
        m_list.SendMessage(LB_RESETCONTENT);
    for (size_t i = first; i < lines.Count(); ++i)
        FreeRecord(lines.Record(i));
    EndFill();
}

void CDetailPage::EndFill()
{
    if (m_hWnd)
        ::KillTimer(m_hWnd, FILL_TIMER);
    delete m_fill;
    m_fill = NULL;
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
            FinishFill();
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
    DiscardFill();
    FreeRecords();
    CPropertyPage::OnClose();
}

void CDetailPage::OnDestroy()
{
    DiscardFill();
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
    FinishFill();
    void* record = EntryRecord(index);
    if (index < 0 || index >= EntryCount())
        return;
    m_list.SendMessage(LB_DELETESTRING, static_cast<WPARAM>(index));
    FreeRecord(record);
}

BOOL CDetailPage::RewriteResultFile()
{
    FinishFill();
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
