#pragma once
// Driving the real program's main window and its detail sheet from outside the process, as a
// user would: tick categories, run, press Details, read tab, list and edit texts, select lines,
// press page buttons, answer the message boxes and read their texts and captions.
// Wine does not carry WM_NOTIFY across processes: tabs are chosen with PSM_SETCURSEL, a line by
// LB_SETCURSEL and the LBN_SELCHANGE the list would send, tab texts read from memory placed in
// the program (TCM_GETITEM passes its pointer unchanged).

#include <windows.h>

#include <string>
#include <vector>

#include "tests/testutil.h"

namespace sheettest
{
// Ids of the page controls the tests use.
enum
{
    PROCESS_LIST = 1000, PROCESS_ID = 1001, PROCESS_NAME = 1002, PROCESS_MALICIOUS = 1003, TERMINATE = 1004,
    SERVICE_LIST = 1006, SERVICE_NAME = 1007, SERVICE_DISPLAY = 1008, SERVICE_PATH = 1010, SERVICE_START_TYPE = 1011,
    SERVICE_MALICIOUS = 1012, STOP = 1013, DEMAND_START = 1014,
    SHARE_LIST = 1015, SHARE_NAME = 1016, SHARE_PATH = 1017, SHARE_COMMENT = 1022, SHARE_USERS = 1023,
    SHARE_MALICIOUS = 1024, CLOSE_SHARE = 1025, RESTART_IPC = 1026,
    PAGE_LIST = 1027,
    LSP_NAME = 1028, LSP_GUID = 1030, LSP_TYPE = 1031, LSP_FAMILY = 1032, LSP_SOCKET_TYPE = 1033, LSP_DLL = 1034,
    LSP_MALICIOUS = 1035, FIX_LSP = 1036, REMOVE_LSP = 1037,
    PORT_PROTOCOL = 1056, PORT_NUMBER = 1057, PORT_LOCAL_IP = 1058, PORT_LISTENING = 1059, PORT_PROCESS = 1060,
    PORT_MALICIOUS = 1061, CLOSE_PORT = 1062
};

// Category check items.
enum { PROCESS_CATEGORY = 0, SOCKET_CATEGORY = 1, SHARE_CATEGORY = 2, LSP_CATEGORY = 3 };

// A program of the build started in the current directory (the test's work folder), its main
// window found and its message boxes answered. Closed (and ended if need be) on destruction.
class Program
{
public:
    Program() {}
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // commandLine: the program's quoted path and its arguments. False when no main window came;
    // *componentsMissing tells whether start-up stopped at the COM components.
    bool Start(const std::string& commandLine, bool* componentsMissing = NULL);
    // Start, TickOnly and Run: the program of `commandLine` (by default the build's Sentrova.exe)
    // with only these categories run. False when a step did not come.
    bool StartAndRun(const std::vector<int>& categories, bool* componentsMissing,
                     const std::string& commandLine = std::string());
    // Unticks every category but these (all are ticked when the program starts).
    void TickOnly(const std::vector<int>& categories);
    // Clicks one category's check item.
    void ToggleCategory(int index);
    // Presses Start and waits for "Scan Finished" and the controls given back.
    bool Run(DWORD timeoutMs = 120000);
    // Presses Details: no wait, the sheet (or a message) comes by itself.
    void PressDetails();
    // Closes the main window; the exit code, or -1 when it did not end in time.
    int Close();

    DWORD Id() const { return m_id; }
    HANDLE Process() const { return m_process; }
    HWND Frame() const { return m_frame; }
    testutil::MessageBoxAnswerer& Answerer() { return *m_answerer; }

private:
    HWND CategoryItem(int index) const;

    HANDLE m_process = NULL;
    DWORD m_id = 0;
    HWND m_frame = NULL, m_nav = NULL, m_panel = NULL, m_list = NULL, m_start = NULL, m_details = NULL,
         m_status = NULL, m_more = NULL;
    testutil::MessageBoxAnswerer* m_answerer = NULL;
};

// The "Details" sheet of a program.
class Sheet
{
public:
    explicit Sheet(Program& program) : m_program(program) {}

    // Presses Details and waits for the sheet.
    bool Open();
    bool IsOpen() const { return m_sheet && IsWindow(m_sheet); }
    HWND Window() const { return m_sheet; }
    std::vector<std::string> TabTexts() const;
    bool SelectTab(int index);
    HWND Page() const;

    // The current page's list.
    std::vector<std::string> Lines(int listId) const;
    int FindLine(int listId, const std::string& text) const;   // -1 when missing
    // Selects a line as a click would: the list's LBN_SELCHANGE reaches the page.
    void SelectLine(int listId, int index);
    // Selects the line with exactly this text; false when the list does not hold it.
    bool SelectText(int listId, const std::string& text);
    // One field of every line, as the page shows it with that line selected, in list order.
    std::vector<std::string> FieldOfEachLine(int listId, int fieldId);
    int SelectedLine(int listId) const;
    std::string Field(int controlId) const;
    void SetCheck(int controlId, bool checked);

    // Presses a page button (BM_CLICK) and returns when the page has finished the action, with
    // the message boxes it showed (answered by the program's answerer; `boxes` is how many the
    // test expects, waited for a moment longer).
    std::vector<testutil::AnsweredBox> Press(int buttonId, size_t boxes, DWORD timeoutMs = 60000);
    // OK, and waits for the sheet to go.
    bool Close();

private:
    bool WaitUntilIdle(DWORD timeoutMs) const;

    Program& m_program;
    HWND m_sheet = NULL;
};

// A service for the service and share pages: one of page_service.exe (see
// tests/helpers/page_service.cpp) created for the test, or, with `useExisting`, a service the
// system has already, whose start type is put back. What the object created is stopped (its
// process ended when it will not stop) and deleted on destruction.
class ScopedService
{
public:
    ScopedService(const std::string& name, const char* behaviour, DWORD startType = SERVICE_DEMAND_START,
                  bool useExisting = false);
    ~ScopedService();
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

    bool IsReady() const { return m_ready; }
    const std::string& Name() const { return m_name; }
    // Starts it and waits until it runs.
    bool Start();
    DWORD StartType() const;
    DWORD State() const;
    // Stops and deletes a service this object created (for a test that needs it gone early).
    void Remove();

private:
    std::string m_name;
    bool m_ready = false;
    bool m_created = false;
    DWORD m_originalStartType = 0;
};

// Result-file lines in the page's list order: for each list line, the line of `file` whose
// key (as `keyOf` reads it from the line) equals `keys[i]`.
std::string LinesInOrder(const std::string& file, const std::vector<std::string>& keys,
                         std::string (*keyOf)(const std::string& line));

// Wide list text as the ANSI text the program wrote.
std::string Narrow(const std::wstring& text);

// Program::StartAndRun as a test's step: the test is skipped when start-up stopped at the COM
// components (they are not registered) and fails when the program did not run. The caller goes
// no further when either happened (HasFatalFailure() or IsSkipped()).
void RunOrSkip(Program& program, const std::vector<int>& categories, const std::string& commandLine = std::string());
// The same, then the detail sheet opened.
void RunAndOpenOrSkip(Program& program, Sheet& sheet, const std::vector<int>& categories,
                      const std::string& commandLine = std::string());
}
