/*
 * Drives the program under test through its windows from another process. Program starts the
 * executable, creates a message box answerer before waiting for the main frame, finds the panel
 * controls, unticks categories, clicks Start and waits for "Scan Finished". Sheet then opens the
 * Details property sheet and reads or operates its pages, using remote memory or UTF-16 messages
 * where a pointer or text must cross the process boundary. Program::Start must succeed before any
 * Sheet call, and Sheet::Open before any page call. ScopedService creates a test service or
 * changes an existing one's start type and undoes it when destroyed.
 */
#include "tests/sheet_test_util.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <prsht.h>
#include <string.h>

#include "tests/ext_page_util.h"

namespace sheettest
{
namespace
{
// Also bounds Program::Close and ScopedService::Start.
const DWORD kStartTimeoutMs = 30000;
const DWORD kSheetTimeoutMs = 20000;
// TickOnly visits exactly these category rows, indexes 0 to 15.
const int kCategoryCount = 16;

// WM_GETTEXT itself: GetWindowText does not ask another process's edit for its text.
std::string Text(HWND window)
{
    char text[1024] = {0};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 10000, &copied);
    // Terminates the buffer even when the text fills it or the send times out, so the string built
    // from it stays inside the array.
    text[sizeof(text) - 1] = '\0';
    return text;
}

using testutil::ChildAt;
using testutil::Click;

// Polls every 20 ms until done returns true, returning true at once if it already does; with a
// 1000 ms timeout it checks about 50 times before giving up.
template <class Condition>
bool WaitFor(Condition done, DWORD timeoutMs)
{
    DWORD began = GetTickCount();
    while (!done())
    {
        // Unsigned DWORD subtraction stays correct across the wraparound of GetTickCount.
        if (GetTickCount() - began > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

// Memory in another process, for messages that pass pointers unchanged.
class RemoteBuffer
{
public:
    // If OpenProcess fails no allocation is tried; callers check Address() for NULL before use.
    RemoteBuffer(DWORD processId, SIZE_T size)
        : m_process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId)),
          m_address(m_process ? VirtualAllocEx(m_process, NULL, size, MEM_COMMIT, PAGE_READWRITE) : NULL)
    {
    }
    ~RemoteBuffer()
    {
        // The region is freed before the handle is closed, since VirtualFreeEx needs that handle.
        if (m_address)
            VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
        if (m_process)
            CloseHandle(m_process);
    }
    BYTE* Address() const { return static_cast<BYTE*>(m_address); }
    bool Write(SIZE_T offset, const void* data, SIZE_T size)
    {
        return WriteProcessMemory(m_process, Address() + offset, data, size, NULL) != 0;
    }
    bool Read(SIZE_T offset, void* data, SIZE_T size) const
    {
        return ReadProcessMemory(m_process, Address() + offset, data, size, NULL) != 0;
    }

private:
    HANDLE m_process;
    void* m_address;
};
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return "";
    // Twice the UTF-16 length plus one leaves room for double-byte characters; a failed conversion
    // yields an empty string.
    std::string narrow(text.size() * 2 + 1, '\0');
    int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &narrow[0],
                                     static_cast<int>(narrow.size()), NULL, NULL);
    narrow.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return narrow;
}

// ---- Program ---------------------------------------------------------------------------------

Program::~Program()
{
    // Only a still-running process is closed: WM_CLOSE to the frame first, termination with code
    // 99 after 10 s; the answerer is deleted after this wait so it can still close boxes raised
    // during shutdown.
    if (m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
    {
        if (m_frame)
            PostMessageA(m_frame, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
            TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 10000);
    }
    delete m_answerer;
    if (m_process)
        CloseHandle(m_process);
}

bool Program::Start(const std::string& commandLine, bool* componentsMissing)
{
    if (componentsMissing)
        *componentsMissing = false;
    m_process = testutil::StartProcess(commandLine, NULL, &m_id);
    if (!m_process)
        return false;
    // Created before waiting for the frame, so boxes shown during startup are answered and can be
    // inspected if no frame appears.
    m_answerer = new testutil::MessageBoxAnswerer(m_id);
    m_frame = testutil::WaitForMainFrame(m_id, m_process, kStartTimeoutMs);
    if (!m_frame)
    {
        std::vector<testutil::AnsweredBox> boxes = m_answerer->Boxes();
        // 27 is the length of "Can't Initialize COM Object"; only the first answered box is
        // checked.
        if (componentsMissing && !boxes.empty() && boxes[0].text.compare(0, 27, "Can't Initialize COM Object") == 0)
            *componentsMissing = true;
        return false;
    }
    m_nav = GetDlgItem(m_frame, 0xE900);
    m_panel = GetDlgItem(m_nav, 3843);
    m_list = GetDlgItem(m_nav, 7936);
    m_more = GetDlgItem(m_nav, 6);
    m_start = GetDlgItem(m_panel, 24577);
    m_details = GetDlgItem(m_panel, 24578);
    m_status = ChildAt(m_panel, 25, 195);
    // m_nav is not tested itself, but a missing m_nav makes the lookups beneath it return NULL and
    // so fails this check.
    return m_panel && m_list && m_start && m_details && m_status && m_more;
}

bool Program::StartAndRun(const std::vector<int>& categories, bool* componentsMissing, const std::string& commandLine)
{
    // An empty command line starts the program's executable from BinDir, quoted in case the path
    // holds spaces.
    if (!Start(commandLine.empty() ? "\"" + testutil::BinDir() + "\\Sentrova.exe\"" : commandLine, componentsMissing))
        return false;
    TickOnly(categories);
    return Run();
}

HWND Program::CategoryItem(int index) const
{
    // Rows are 18 pixels apart; the point is in the middle of a row, e.g. index 3 gives y = 5 + 54
    // + 9 = 68.
    return ChildAt(m_list, 20, 5 + 18 * index + 9);
}

// Clicks each category not in the list once and leaves listed ones alone, so the outcome depends
// on each row's state before the call; {2, 5} clicks the other 14.
void Program::TickOnly(const std::vector<int>& categories)
{
    for (int i = 0; i < kCategoryCount; ++i)
    {
        bool keep = false;
        for (int category : categories)
            keep = keep || category == i;
        if (!keep)
            Click(CategoryItem(i));
    }
}

void Program::ToggleCategory(int index)
{
    Click(CategoryItem(index));
}

bool Program::Run(DWORD timeoutMs)
{
    Click(m_start);
    // Each wait has the full timeout, so the call can take up to twice timeoutMs.
    return WaitFor([&]() { return Text(m_status) == "Scan Finished"; }, timeoutMs) &&
           WaitFor([&]() { return IsWindowEnabled(m_more) != FALSE; }, timeoutMs);
}

void Program::PressDetails()
{
    // Posted: the sheet is modal, a sent click would not come back until it closes.
    PostMessageA(m_details, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageA(m_details, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
}

int Program::Close()
{
    PostMessageA(m_frame, WM_CLOSE, 0, 0);
    // Returns -1 if the process has not ended within the timeout, otherwise its exit code.
    if (WaitForSingleObject(m_process, kStartTimeoutMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    return static_cast<int>(code);
}

// ---- Sheet -----------------------------------------------------------------------------------

bool Sheet::Open()
{
    // Open is valid only after a successful Program::Start; the idle wait makes sure the sheet's
    // pages exist before they are read.
    m_program.PressDetails();
    m_sheet = extpage::WaitForDialog(m_program.Id(), "Details", kSheetTimeoutMs);
    return m_sheet && WaitUntilIdle(kSheetTimeoutMs);
}

std::vector<std::string> Sheet::TabTexts() const
{
    std::vector<std::string> texts;
    // The tab control is in the other process, and TCM_GETITEMA's pointer is not carried across,
    // so the TCITEMA and its text go into a remote buffer: item at offset 0, text at offset 256,
    // 300 bytes of text.
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(m_sheet, PSM_GETTABCONTROL, 0, 0));
    int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    const SIZE_T textOffset = 256;
    const int textSize = 300;
    RemoteBuffer remote(m_program.Id(), textOffset + textSize);
    // Without remote memory the result is an empty list.
    if (!remote.Address())
        return texts;
    for (int i = 0; i < count; ++i)
    {
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = reinterpret_cast<char*>(remote.Address() + textOffset);
        item.cchTextMax = textSize;
        char text[textSize] = {0};
        // The text area is cleared before each item so a shorter name does not keep the tail of
        // the previous one.
        remote.Write(textOffset, text, sizeof(text));
        remote.Write(0, &item, sizeof(item));
        SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote.Address()));
        // One byte less is read, so the local array's last zero stays as terminator.
        remote.Read(textOffset, text, sizeof(text) - 1);
        texts.push_back(text);
    }
    return texts;
}

bool Sheet::SelectTab(int index)
{
    // PSM_SETCURSEL returns zero when the page cannot be selected; the idle wait lets the new page
    // finish its setup.
    if (!SendMessageA(m_sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0))
        return false;
    return WaitUntilIdle(kSheetTimeoutMs);
}

HWND Sheet::Page() const
{
    return reinterpret_cast<HWND>(SendMessageA(m_sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

std::vector<std::string> Sheet::Lines(int listId) const
{
    std::vector<std::string> lines;
    HWND list = GetDlgItem(Page(), listId);
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        // The list's text comes over as UTF-16 whichever way it is asked for.
        LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // One extra character for the terminator LB_GETTEXT writes; a failed length (negative)
        // gives a one-character buffer and an empty line.
        std::wstring text(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(wcslen(text.c_str()));
        lines.push_back(Narrow(text));
    }
    return lines;
}

int Sheet::FindLine(int listId, const std::string& text) const
{
    // Returns the index of the first exactly equal line, or -1.
    std::vector<std::string> lines = Lines(listId);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text)
            return static_cast<int>(i);
    return -1;
}

void Sheet::SelectLine(int listId, int index)
{
    HWND page = Page();
    HWND list = GetDlgItem(page, listId);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // LB_SETCURSEL does not notify the parent, so LBN_SELCHANGE is sent by hand to make the page
    // update its fields for the new line.
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

bool Sheet::SelectText(int listId, const std::string& text)
{
    int index = FindLine(listId, text);
    if (index < 0)
        return false;
    SelectLine(listId, index);
    return true;
}

std::vector<std::string> Sheet::FieldOfEachLine(int listId, int fieldId)
{
    std::vector<std::string> fields;
    // The count is taken once; afterwards the last line is left selected.
    size_t count = Lines(listId).size();
    for (size_t i = 0; i < count; ++i)
    {
        SelectLine(listId, static_cast<int>(i));
        fields.push_back(Field(fieldId));
    }
    return fields;
}

int Sheet::SelectedLine(int listId) const
{
    // LB_GETCURSEL yields -1 when no line is selected.
    return static_cast<int>(SendMessageA(GetDlgItem(Page(), listId), LB_GETCURSEL, 0, 0));
}

std::string Sheet::Field(int controlId) const
{
    return Text(GetDlgItem(Page(), controlId));
}

void Sheet::SetCheck(int controlId, bool checked)
{
    SendMessageA(GetDlgItem(Page(), controlId), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::vector<testutil::AnsweredBox> Sheet::Press(int buttonId, size_t boxes, DWORD timeoutMs)
{
    testutil::MessageBoxAnswerer& answerer = m_program.Answerer();
    // Boxes answered before the press are counted so that only the ones this press caused are
    // returned.
    size_t before = answerer.Boxes().size();
    // Sent: it returns when the action has ended; its message boxes are closed meanwhile by the
    // answerer's own thread.
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(Page(), buttonId), BM_CLICK, 0, 0, SMTO_NORMAL, timeoutMs, &result);
    // Waits at most a second for the expected number of boxes; fewer may be returned if they do
    // not appear.
    WaitFor([&]() { return answerer.Boxes().size() >= before + boxes; }, 1000);
    std::vector<testutil::AnsweredBox> all = answerer.Boxes();
    return std::vector<testutil::AnsweredBox>(all.begin() + static_cast<long>(before), all.end());
}

// A sent message is served only when the page's thread is back in a message loop: after the
// action, or inside a message box (which the answerer closes).
bool Sheet::WaitUntilIdle(DWORD timeoutMs) const
{
    DWORD_PTR result = 0;
    // Returns false when the page's thread does not serve the message within timeoutMs.
    return SendMessageTimeoutA(m_sheet, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

bool Sheet::Close()
{
    SendMessageA(m_sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    PostMessageA(m_sheet, WM_NULL, 0, 0);   // the sheet notices the press with the next message
    // m_sheet is cleared whether or not the window went away within the timeout.
    bool gone = WaitFor([&]() { return !IsWindow(m_sheet); }, kSheetTimeoutMs);
    m_sheet = NULL;
    return gone;
}

namespace
{
struct ServiceManager
{
    // handle is NULL if the manager cannot be opened with full access; OpenedService then tries
    // nothing.
    ServiceManager() : handle(OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS)) {}
    ~ServiceManager()
    {
        if (handle)
            CloseServiceHandle(handle);
    }
    SC_HANDLE handle;
};

struct OpenedService
{
    OpenedService(const ServiceManager& manager, const std::string& name)
        : handle(manager.handle ? OpenServiceA(manager.handle, name.c_str(), SERVICE_ALL_ACCESS) : NULL)
    {
    }
    ~OpenedService()
    {
        if (handle)
            CloseServiceHandle(handle);
    }
    SC_HANDLE handle;
};

DWORD QueryStartType(SC_HANDLE service)
{
    BYTE buffer[8192];
    DWORD needed = 0;
    QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    // The 8192-byte buffer must hold the configuration and its strings; any failure gives
    // 0xFFFFFFFF.
    return QueryServiceConfigA(service, config, sizeof(buffer), &needed) ? config->dwStartType : 0xFFFFFFFF;
}
}

// With useExisting and a service of that name, only its start type is changed and the old one kept
// for the destructor; otherwise a new service is created.
ScopedService::ScopedService(const std::string& name, const char* behaviour, DWORD startType, bool useExisting)
    : m_name(name)
{
    ServiceManager manager;
    if (useExisting)
    {
        OpenedService existing(manager, name);
        if (existing.handle)
        {
            m_originalStartType = QueryStartType(existing.handle);
            m_ready = ChangeServiceConfigA(existing.handle, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, NULL,
                                           NULL, NULL, NULL, NULL, NULL, NULL) != FALSE;
            return;
        }
    }
    // The new service runs page_service.exe in its own process, with behaviour as its argument and
    // " (test)" added to its display name.
    std::string binary = "\"" + testutil::BinDir() + "\\page_service.exe\" " + behaviour;
    SC_HANDLE service = manager.handle
                            ? CreateServiceA(manager.handle, name.c_str(), (name + " (test)").c_str(), SERVICE_ALL_ACCESS,
                                             SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_IGNORE, binary.c_str(),
                                             NULL, NULL, NULL, NULL, NULL)
                            : NULL;
    m_created = service != NULL;
    m_ready = m_created;
    if (service)
        CloseServiceHandle(service);
}

ScopedService::~ScopedService()
{
    // A service this object created is removed entirely; an existing one gets its original start
    // type back only if the change succeeded.
    if (m_created)
    {
        Remove();
        return;
    }
    if (!m_ready)
        return;
    ServiceManager manager;
    OpenedService existing(manager, m_name);
    if (existing.handle)
        ChangeServiceConfigA(existing.handle, SERVICE_NO_CHANGE, m_originalStartType, SERVICE_NO_CHANGE, NULL, NULL,
                             NULL, NULL, NULL, NULL, NULL);
}

bool ScopedService::Start()
{
    ServiceManager manager;
    OpenedService service(manager, m_name);
    if (!service.handle || !StartServiceA(service.handle, 0, NULL))
        return false;
    // Waits until the service reports SERVICE_RUNNING, not just until StartServiceA returns.
    return WaitFor([&]() { return State() == SERVICE_RUNNING; }, kStartTimeoutMs);
}

DWORD ScopedService::StartType() const
{
    ServiceManager manager;
    OpenedService service(manager, m_name);
    // 0xFFFFFFFF when the service cannot be opened or queried; State returns 0 in that case.
    return service.handle ? QueryStartType(service.handle) : 0xFFFFFFFF;
}

DWORD ScopedService::State() const
{
    ServiceManager manager;
    OpenedService service(manager, m_name);
    SERVICE_STATUS status = {};
    return service.handle && QueryServiceStatus(service.handle, &status) ? status.dwCurrentState : 0;
}

void ScopedService::Remove()
{
    if (!m_created)
        return;
    // Both flags are cleared first, so the destructor does nothing more after an explicit Remove.
    m_created = false;
    m_ready = false;
    ServiceManager manager;
    OpenedService service(manager, m_name);
    if (!service.handle)
        return;
    SERVICE_STATUS status = {};
    auto stopped = [&]() { return QueryServiceStatus(service.handle, &status) && status.dwCurrentState == SERVICE_STOPPED; };
    bool stopping = ControlService(service.handle, SERVICE_CONTROL_STOP, &status) != FALSE;
    // The process is killed only if the service is not stopped right after the stop request and
    // did not stop within 2 s of an accepted request.
    if (!stopped() && !(stopping && WaitFor(stopped, 2000)))
    {
        // One that will not stop: end its process (Wine's service manager does not notice; the
        // service is deleted all the same).
        SERVICE_STATUS_PROCESS process = {};
        DWORD needed = 0;
        if (QueryServiceStatusEx(service.handle, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&process),
                                 sizeof(process), &needed) &&
            process.dwProcessId)
        {
            HANDLE running = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process.dwProcessId);
            if (running)
            {
                TerminateProcess(running, 1);
                WaitForSingleObject(running, 10000);
                CloseHandle(running);
            }
        }
    }
    DeleteService(service.handle);
}

// Splits the file into lines kept with their CRLF, dropping any tail without one, then appends for
// each key the first remaining line whose key matches and removes it; with keys {a, b} and keyOf
// taking the text before '=', "b=1\r\na=2\r\n" becomes "a=2\r\nb=1\r\n". Lines matching no key are
// left out.
std::string LinesInOrder(const std::string& file, const std::vector<std::string>& keys,
                         std::string (*keyOf)(const std::string& line))
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < file.size())
    {
        size_t end = file.find("\r\n", start);
        if (end == std::string::npos)
            break;
        lines.push_back(file.substr(start, end + 2 - start));
        start = end + 2;
    }
    std::string ordered;
    for (const std::string& key : keys)
    {
        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (keyOf(lines[i]) == key)
            {
                ordered += lines[i];
                lines.erase(lines.begin() + static_cast<long>(i));
                break;
            }
        }
    }
    return ordered;
}

void RunOrSkip(Program& program, const std::vector<int>& categories, const std::string& commandLine)
{
    bool componentsMissing = false;
    bool ran = program.StartAndRun(categories, &componentsMissing, commandLine);
    // GTEST_SKIP and ASSERT_TRUE leave only this function, not the calling test.
    if (componentsMissing)
        GTEST_SKIP() << "the COM components are not registered";
    ASSERT_TRUE(ran);
}

void RunAndOpenOrSkip(Program& program, Sheet& sheet, const std::vector<int>& categories, const std::string& commandLine)
{
    RunOrSkip(program, categories, commandLine);
    // The caller stops here because a skip or fatal failure inside RunOrSkip does not end the test
    // body by itself.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
        return;
    ASSERT_TRUE(sheet.Open());
}
}
