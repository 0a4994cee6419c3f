// The hosts editor on a block list of 200,000 names (about 6 MB) in the system's hosts file:
// the time from the start of loading to the editor shown with the whole text, and the time of an
// unchanged Save (reading the text back, comparing, writing), against reading the file at once and
// writing it at once.
#include "bench/bench.h"

#include <windows.h>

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
const int kHostsLines = 200000;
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
}

SENTROVA_BENCH(HostsEditor)
{
    char path[HOSTS_PATH_SIZE] = {0};
    if (!GetHostsFilePath(path, sizeof(path)))
        return;
    std::string original;
    ReadAtOnce(path, &original);
    std::string blockList = "127.0.0.1 localhost\r\n";
    char line[64];
    for (int i = 0; i < kHostsLines; ++i)
    {
        snprintf(line, sizeof(line), "0.0.0.0 ads%06d.tracker-example.com\r\n", i);
        blockList += line;
    }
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
