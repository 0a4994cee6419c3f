// The hosts editor on a block list of 210,000 names (8 MB) in the system's hosts file: the time
// from the start of loading to the editor shown with the whole text, and the time of an unchanged
// Save, against reading the file at once and writing it at once (targets: shown within 0.5 s and
// 5x the read, Save within 2x the write). HostsEditorRichEdit measures the other way of showing
// such a file that was weighed against the editor's own text view: a rich edit control streaming
// the text in (EM_STREAMIN), on the first lines of the same list.
#include "bench/bench.h"

#include <windows.h>
#include <richedit.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/handles.h"
#include "fw/winapp.h"
#include "pages/edit_hosts_dlg.h"
#include "res/resource.h"
#include "scan/hosts_scanner.h"

namespace
{
const int kHostsLines = 210000;
const int kRuns = 3;

struct EditorTimes
{
    double open = 0;
    double save = 0;
    size_t textLength = 0;
    bool saved = false;
};

EditorTimes g_times;
CStopwatch* g_watch = NULL;

// The first timer tick comes from the editor's own modal loop, once it is shown.
void CALLBACK PressSave(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(NULL, timer);
    g_times.open = g_watch->Seconds();
    HWND editor = FindWindowA("#32770", "Edit Hosts File");
    if (!editor)
        return;
    g_times.textLength = static_cast<size_t>(GetWindowTextLengthA(GetDlgItem(editor, IDC_EDIT_HOSTS_TEXT)));
    g_watch->Restart();
    SendMessageA(editor, WM_COMMAND, IDOK, 0);
    g_times.save = g_watch->Seconds();
    g_times.saved = !IsWindow(editor) || !IsWindowVisible(editor);
}

EditorTimes MeasureEditor()
{
    g_times = EditorTimes();
    CStopwatch watch;
    g_watch = &watch;
    CEditHostsDlg editor;
    DWORD error = 0;
    if (!editor.Load(&error))
        return g_times;
    SetTimer(NULL, 0, 1, PressSave);
    editor.DoModal();
    g_watch = NULL;
    return g_times;
}

double ReadAtOnce(const char* path, std::string* bytes)
{
    CStopwatch watch;
    CHandle file(CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL));
    DWORD size = GetFileSize(file, NULL);
    bytes->assign(size, '\0');
    DWORD read = 0;
    ReadFile(file, &(*bytes)[0], size, &read, NULL);
    return watch.Seconds();
}

double WriteAtOnce(const char* path, const std::string& bytes)
{
    CStopwatch watch;
    CHandle file(CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    return watch.Seconds();
}

double Least(double a, double b)
{
    return b < a ? b : a;
}

std::string BlockList(int lines)
{
    std::string blockList = "127.0.0.1 localhost\r\n";
    char line[64];
    for (int i = 0; i < lines; ++i)
    {
        snprintf(line, sizeof(line), "0.0.0.0 ads%06d.tracker-example.com\r\n", i);
        blockList += line;
    }
    return blockList;
}

struct StreamSource
{
    const std::string* text;
    size_t next;
};

DWORD CALLBACK StreamText(DWORD_PTR context, LPBYTE buffer, LONG size, LONG* given)
{
    StreamSource* source = reinterpret_cast<StreamSource*>(context);
    size_t left = source->text->size() - source->next;
    size_t count = left < static_cast<size_t>(size) ? left : static_cast<size_t>(size);
    memcpy(buffer, source->text->data() + source->next, count);
    source->next += count;
    *given = static_cast<LONG>(count);
    return 0;
}

// A shown rich edit control of the editor's size with the text streamed in as plain text, until
// it is painted; the time, and whether the text read back is the text streamed in.
double StreamIntoRichEdit(const std::string& text, bool* same)
{
    HWND edit = CreateWindowExA(0, "RICHEDIT50W", "", WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                                ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0, 0, 540, 330, NULL, NULL, NULL, NULL);
    if (!edit)
        return 0;
    SendMessageA(edit, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    CStopwatch watch;
    StreamSource source = {&text, 0};
    EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&source), 0, StreamText};
    SendMessageA(edit, EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&stream));
    UpdateWindow(edit);
    double seconds = watch.Seconds();
    int length = GetWindowTextLengthA(edit);
    std::string back(static_cast<size_t>(length) + 1, '\0');
    back.resize(static_cast<size_t>(GetWindowTextA(edit, &back[0], length + 1)));
    *same = back == text;
    DestroyWindow(edit);
    return seconds;
}
}

SENTROVA_BENCH(HostsEditor)
{
    char path[HOSTS_PATH_SIZE] = {0};
    if (!GetHostsFilePath(path, sizeof(path)))
        return;
    std::string original;
    ReadAtOnce(path, &original);
    std::string blockList = BlockList(kHostsLines);
    WriteAtOnce(path, blockList);

    CWinApp app;
    app.m_hInstance = GetModuleHandleA(NULL);
    double read = 1e9, write = 1e9, open = 1e9, save = 1e9;
    bool whole = true;
    for (int run = 0; run < kRuns; ++run)
    {
        std::string bytes;
        read = Least(read, ReadAtOnce(path, &bytes));
        write = Least(write, WriteAtOnce(path, bytes));
        EditorTimes times = MeasureEditor();
        whole = whole && times.saved && times.textLength == blockList.size();
        open = Least(open, times.open);
        save = Least(save, times.save);
    }
    std::string after;
    ReadAtOnce(path, &after);
    printf("HostsEditor: %d lines, %lu bytes in the hosts file; best of %d\n", kHostsLines + 1,
           static_cast<unsigned long>(blockList.size()), kRuns);
    ReportBench("read the file at once", read, kHostsLines + 1);
    ReportBench("editor shown with the whole text", open, kHostsLines + 1, read);
    ReportBench("write the file at once", write, kHostsLines + 1);
    ReportBench("Save without a change", save, kHostsLines + 1, write);
    printf("  whole text in the edit and saved each time: %s; file unchanged: %s\n", whole ? "yes" : "NO",
           after == blockList ? "yes" : "NO");
    WriteAtOnce(path, original);
}

// Rich edit on the first 5,000 and 10,000 lines of the same block list: its time grows with the
// lines, so the whole file's is far beyond the editor's target.
SENTROVA_BENCH(HostsEditorRichEdit)
{
    if (!LoadLibraryA("msftedit.dll"))
    {
        printf("HostsEditorRichEdit: no msftedit.dll\n");
        return;
    }
    printf("HostsEditorRichEdit: plain text streamed into a shown rich edit control (EM_STREAMIN)\n");
    const int counts[] = {5000, 10000};
    for (int lines : counts)
    {
        std::string text = BlockList(lines);
        bool same = false;
        double seconds = StreamIntoRichEdit(text, &same);
        char name[64];
        snprintf(name, sizeof(name), "rich edit, %d lines (%lu bytes)", lines + 1, static_cast<unsigned long>(text.size()));
        ReportBench(name, seconds, lines + 1);
        printf("  text read back as streamed in: %s\n", same ? "yes" : "NO");
    }
}
