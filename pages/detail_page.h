#pragma once
// What every page of the detail sheet does alike. A page shows the lines of its category's
// result file in a sorted owner-drawn list, one heap record per line attached as item data,
// shows the fields of the selected line in read-only edits, and repairs the selected entry with
// one or two action buttons. A page file holds only its record, its texts and its actions:
//
//     struct ProcessRecord            // plain data, zeroed when allocated
//     {
//         int flagged;                // first field, always: non-zero draws the line in red
//         DWORD processId;
//         char name[260];
//     };
//
//     class CPageProcess : public CRecordPage<ProcessRecord>
//     {
//     public:
//         CPageProcess() : CRecordPage(kProcessLayout) {}   // dialog, result file, list, buttons
//     protected:
//         BOOL Parse(char* line, int length, ProcessRecord& record) override;
//         void ListText(const ProcessRecord& record, char* text, size_t size) const override;
//         void Show(const ProcessRecord& record) override;            // ShowField(...) per edit
//         int FormatLine(const ProcessRecord& record, char* line, size_t size) const override;
//         void OnAction(int buttonId) override;                       // Selected(), repair, ...
//     };
//
// Life of a page (all on the user-interface thread):
// - The page is laid out in the sheet's font: its template's dialog units are what the sheet
//   makes room for (the template names its own font, Verdana 10, which the sheet cannot size).
// - The sheet creates the page's window when its tab is first shown. OnInitDialog binds the
//   list and the buttons, sets the buttons' icons and reads the result file from the current
//   directory (shared read, existing file only; missing: empty list, no message). A small file
//   fills the list before the page is shown. A large one (a block list of 200,000 names) is read,
//   parsed and sorted on a worker thread while the page answers messages: its first lines are
//   shown at once in their own order, then the whole list replaces them in slices, appended in
//   list order between the messages of the sheet's loop. An action button, RemoveEntry and
//   RewriteResultFile finish the fill first (the worker has closed the file before a repair
//   rewrites it); closing the page stops the worker and frees what it read. Each line is
//   read with the line reader of base/lineio.h into a zeroed buffer of the layout's size; an
//   empty line or the end of the file ends the reading. Parse fills a zeroed record; a line it
//   refuses (a separator or the closing CR LF missing, see SplitResultLine) is dropped with its
//   record, and so is the rest of a line too long for the buffer.
// - The list shows its lines sorted by their ListText, as a sorted list box compares them
//   (pages/pending_lines.h); every line is 16 pixels high; item data points to the record.
//   The template's list needs LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY (the
//   PAGE_LIST style of res/pages.rc); a page whose lines are never drawn in red may have a
//   plain sorted list instead (LBS_SORT | LBS_HASSTRINGS | LBS_NOTIFY, PAGE_PLAIN_LIST of
//   res/pages_browser.rc), filled and read the same way. The list is attached to the page's
//   CSkinListBox, not subclassed.
// - Selecting a line calls Show with its record; an action button calls OnAction with its id
//   (also without a selection: the page decides) and then clears the button's hover highlight.
// - WM_CLOSE (sent by the sheet before it is destroyed) frees every record. Records of lines
//   an action removes are freed by RemoveEntry.
// - A page changes the machine only through the functions of repair/repair.h. A page that keeps
//   its result file current rewrites it with RewriteResultFile: FormatLine of every line, in
//   list order.
// - A new page: its record and file pair, its template in res/pages.rc with the ids in
//   res/resource.h, and a row in the sheet's page table (pages/detail_sheet.cpp).

#include <windows.h>
#include <stddef.h>

#include <vector>

#include "fw/propsheet.h"
#include "skin/page_button.h"
#include "skin/skin_list_box.h"

// How the last field of a result line is found (see SplitResultLine).
enum SplitRule
{
    LAST_FIELD_TO_LINE_END,          // every field ends at the next "=", the last at the CR LF
    LAST_FIELD_AFTER_LAST_SEPARATOR  // the last field starts after the line's last "="
};

// Splits one result line in place: `line` holds `length` bytes as the line reader returned them
// (the CR counted, the LF not). The fields start at byte `start` (after the leading verdict
// field and its "="). With LAST_FIELD_TO_LINE_END the first count - 1 fields end at the next
// "=" and the last runs to the CR, keeping any "=" it holds. With
// LAST_FIELD_AFTER_LAST_SEPARATOR the last field starts after the last "=", the first count - 2
// end at the next "=" and the one before the last runs up to that last "=".
// Each separator and the CR become zeros; fields[i] points into the line.
// FALSE (a malformed line) when the line does not end in CR, `start` lies beyond it, or a
// separator is missing.
BOOL SplitResultLine(char* line, int length, int start, char** fields, int count,
                     SplitRule rule = LAST_FIELD_TO_LINE_END);

// The registry value a result line lists. `listed` is the line's text from the value's name on,
// without its line end: `fieldCount` fields joined by "=", the name first and, when
// `dataListed`, the value's data second, as the scanners write them (text cut to 260 bytes, in
// the listed form of base/listed_text.h). An "=" is written as it is, so a line with more "=" than
// its layout has cannot tell where the name ends, and a "<" in the name may stand for an escaped
// control byte: then the key's values are written in the listed form and compared with the text,
// and the one value that fits is the one meant. A line with exactly its layout's separators and no
// "<" in its name names the value before its first "=", as a page parses it, and the key is not
// read.
// TRUE with the value's name in `name`; FALSE when no value or more than one fits, the key
// cannot be read, or the name does not fit `size`.
BOOL FindListedValue(HKEY root, const char* path, const char* listed, int fieldCount, BOOL dataListed, char* name,
                     size_t size);

// The subkey of root\path, or the value of that key, whose name a result line lists as `listed`
// (in the listed form of base/listed_text.h). A listing without "<" is the name itself; otherwise
// each real name is written in the listed form and compared. TRUE with the name in `name` when
// exactly one fits, or with the listed text itself when none does (the entry is gone, and acting
// on it finds nothing); FALSE when more than one fits or the name does not fit `size`.
BOOL FindListedSubkey(HKEY root, const char* path, const char* listed, char* name, size_t size);
BOOL FindListedValueName(HKEY root, const char* path, const char* listed, char* name, size_t size);

struct PageLayout
{
    UINT dialogId;            // the page's template; its caption is the tab text
    const char* resultFile;   // in the current directory
    int listId;
    int lineSize;             // line buffer in bytes (512 or 1024)
    struct Button
    {
        int id;               // 0: no such button
        int icon;             // bitmap 144 to 147
    } buttons[2];
};

class CPendingLines;
struct RepairResult;

class CDetailPage : public CPropertyPage
{
public:
    explicit CDetailPage(const PageLayout& layout);
    ~CDetailPage() override;

    // Objects found in the category by the last run; the sheet shows it in the tab text.
    int m_nObjects;

    const PageLayout& Layout() const { return m_layout; }
    // Records allocated by all pages and not yet freed (for tests of the pages' clean-up).
    static LONG OutstandingRecords();

protected:
    // ---- What a page supplies (through CRecordPage) ----------------------------------------
    virtual SIZE_T RecordSize() const = 0;
    virtual BOOL ParseRecord(char* line, int length, void* record) = 0;
    virtual void RecordListText(const void* record, char* text, size_t size) const = 0;
    virtual void ShowRecord(const void* record) = 0;
    // The record's line when the page rewrites its result file; 0 writes nothing for it.
    virtual int FormatRecordLine(const void* record, char* line, size_t size) const;
    virtual void OnAction(int buttonId) = 0;

    // ---- Helpers for pages ------------------------------------------------------------------
    int EntryCount() const;
    int SelectedIndex() const;          // LB_ERR without a selection
    void* EntryRecord(int index) const; // NULL for a line without a record
    // Frees the line's record and removes the line from the list.
    void RemoveEntry(int index);
    // Creates the result file anew (CreateReadableResultFile: others may read it meanwhile, as
    // every result file) and writes FormatRecordLine of every line, in list order. FALSE when the
    // file cannot be created.
    BOOL RewriteResultFile();
    // Puts a text into a read-only edit of the page.
    void ShowField(int editId, const char* text);
    // The text of an edit the user may change, cut to size - 1 bytes; always terminated.
    void FieldText(int editId, char* text, size_t size) const;
    void ShowNumberField(int editId, int number);
    // A message box owned by the page; caption NULL: the application's title.
    int Message(const char* text, const char* caption, UINT type = MB_OK);
    // The one text for a repair that was not made because its record for undo could not be
    // written (NotRecordedMessage, caption "Prompt"), shown when `result` says so: TRUE then, and
    // the action says nothing of its own. The outcome travels with the result of this press only,
    // so a later box of any page shows its own text.
    BOOL ReportNotRecorded(const RepairResult& result);
    CPageButton& Button(int index) { return m_buttons[index]; }
    CSkinListBox& List() { return m_list; }

    // ---- Framework hooks ---------------------------------------------------------------------
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(UINT id, UINT code, HWND control) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    class CFill;
    friend class CFill;

    void FillList(HANDLE file);
    void ReadLines(HANDLE file, CPendingLines* pending, CFill* fill = NULL);
    // The background fill (see the life of a page above).
    void StartFill(HANDLE file);
    void OnFillMessage(WPARAM stage);
    void ShowPreview();
    BOOL InsertSlice(DWORD budgetMs);
    void ScheduleSlice();
    void FinishFill();
    void DiscardFill();
    void EndFill();
    void AppendLine(const CPendingLines& lines, size_t index, BOOL inListOrder);
    void ShowSelection();
    void FreeRecords();
    void DestroyList();
    void* NewRecord() const;
    static void FreeRecord(void* record);

    PageLayout m_layout;
    std::vector<BYTE> m_template;   // the page's template in the sheet's font
    CSkinListBox m_list;
    CPageButton m_buttons[2];
    CFill* m_fill;   // the background fill while it runs, else NULL
};

// The typed face of CDetailPage: a page names its record type once and gets it back typed.
// Record must be plain data whose first member is the int flag drawn in red when non-zero.
template <class Record>
class CRecordPage : public CDetailPage
{
public:
    explicit CRecordPage(const PageLayout& layout) : CDetailPage(layout) {}

protected:
    // Fills a zeroed record from one line (see SplitResultLine); FALSE drops the line.
    virtual BOOL Parse(char* line, int length, Record& record) = 0;
    // The line's text in the list, which sorts by it.
    virtual void ListText(const Record& record, char* text, size_t size) const = 0;
    // Shows the selected record's fields in the page's edits.
    virtual void Show(const Record& record) = 0;
    // The record's result-file line, for pages that rewrite their file.
    virtual int FormatLine(const Record&, char*, size_t) const { return 0; }

    Record* Selected() const { return At(SelectedIndex()); }
    Record* At(int index) const { return static_cast<Record*>(EntryRecord(index)); }

private:
    SIZE_T RecordSize() const final { return sizeof(Record); }
    BOOL ParseRecord(char* line, int length, void* record) final
    {
        return Parse(line, length, *static_cast<Record*>(record));
    }
    void RecordListText(const void* record, char* text, size_t size) const final
    {
        ListText(*static_cast<const Record*>(record), text, size);
    }
    void ShowRecord(const void* record) final { Show(*static_cast<const Record*>(record)); }
    int FormatRecordLine(const void* record, char* line, size_t size) const final
    {
        return FormatLine(*static_cast<const Record*>(record), line, size);
    }
};
