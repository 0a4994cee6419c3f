/*
 * Test-side helpers that drive the real program and its online update. Fixture reads the update
 * server's description file into ports and version texts. ScopedUpdateServer and
 * ScopedReferenceServer change registry values for their lifetime and undo the change in their
 * destructors. BoxAnswerer runs a thread that finds the watched process's dialog boxes, records
 * each one and posts it an answer. Program starts an executable from the build folder, finds its
 * main frame, clicks through the link panel with window messages, and collects the exit code.
 */
#include "tests/update_fixture.h"

#include <objbase.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "reference/IReference.h"
#include "tests/testutil.h"
#include "update/online_update.h"

namespace updatetest
{
namespace
{
const DWORD kWindowTimeoutMs = 30000;
const DWORD kCloseTimeoutMs = 30000;
const int kMoreButtonId = 6;
const POINT kHelpLinksPoint = {20, 300};   // inside the Help & Update link panel (11, 290, 176, 360)

// Posts a press and release at client point (5,5), so the click is queued behind the control
// thread's earlier messages and this call returns at once.
void PostClick(HWND control)
{
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// The zeroed buffers make a failed read, such as on a NULL window, return an empty string; text
// longer than 1023 characters is cut.
std::string TextOf(HWND window)
{
    wchar_t wide[1024] = {0};
    GetWindowTextW(window, wide, 1024);
    char text[1024] = {0};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), NULL, NULL);
    return text;
}

// Builds a path relative to HKEY_CLASSES_ROOT, for example "CLSID\{...}\InprocServer32", whose
// default value names the in-process server library.
std::string ClsidKey(const CLSID& clsid)
{
    LPOLESTR text = NULL;
    StringFromCLSID(clsid, &text);
    char clsidText[64] = {0};
    WideCharToMultiByte(CP_ACP, 0, text, -1, clsidText, sizeof(clsidText), NULL, NULL);
    CoTaskMemFree(text);
    return std::string("CLSID\\") + clsidText + "\\InprocServer32";
}

// Writes the key's unnamed default value, counting the terminating null in the size; a key that
// cannot be opened is left alone and not created.
void SetDefaultValue(HKEY root, const std::string& path, const std::string& value)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}
}

// Each line is "<kind> <name> <value>": "case newer 8123" stores ports["newer"] = 8123, and
// "version current 1.2" sets currentVersion. Other lines are ignored, a repeated case name
// overwrites the earlier one, and a non-numeric port becomes 0 through atoi.
bool Fixture::Load(std::string* why)
{
    folder = testutil::BinDir() + "\\..\\update-fixtures";
    std::ifstream in((folder + "\\server.txt").c_str());
    if (!in)
    {
        *why = "no update server: run the update tests through CTest (tools/test.sh -R Update), which starts it";
        return false;
    }
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string kind, name, value;
        fields >> kind >> name >> value;
        if (kind == "case")
            ports[name] = atoi(value.c_str());
        else if (kind == "version" && name == "current")
            currentVersion = value;
        else if (kind == "version" && name == "newer")
            newerVersion = value;
        else if (kind == "version" && name == "older")
            olderVersion = value;
    }
    if (ports.empty() || currentVersion.empty() || newerVersion.empty() || olderVersion.empty())
    {
        *why = "the update server's description " + folder + "\\server.txt is incomplete";
        return false;
    }
    return true;
}

std::string Fixture::Server(const std::string& caseName) const
{
    std::map<std::string, int>::const_iterator found = ports.find(caseName);
    char server[64] = {0};
    snprintf(server, sizeof(server), "127.0.0.1:%d", found == ports.end() ? 0 : found->second);
    return server;
}

ScopedUpdateServer::ScopedUpdateServer(const std::string& server)
{
    // The value's size includes the terminating null, as REG_SZ expects.
    testutil::SetRegValue(HKEY_CURRENT_USER, UPDATE_SETTINGS_KEY, UPDATE_SERVER_VALUE, REG_SZ,
                          std::string(server.c_str(), server.size() + 1));
}

// Only the value is deleted; the settings key stays.
ScopedUpdateServer::~ScopedUpdateServer()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, UPDATE_SETTINGS_KEY, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
    {
        RegDeleteValueA(key, UPDATE_SERVER_VALUE);
        RegCloseKey(key);
    }
}

// The library is redirected only when the key already has a readable default value. That value is
// kept so the destructor can restore it; a value longer than the MAX_PATH buffer makes the query
// fail, and then nothing is changed.
ScopedReferenceServer::ScopedReferenceServer(const std::string& dllPath)
    : m_key(ClsidKey(CLSID_SentrovaReference)), m_registered(false)
{
    char original[MAX_PATH] = {0};
    LONG size = sizeof(original);
    m_registered = RegQueryValueA(HKEY_CLASSES_ROOT, m_key.c_str(), original, &size) == ERROR_SUCCESS;
    m_original = original;
    if (m_registered)
        SetDefaultValue(HKEY_CLASSES_ROOT, m_key, dllPath);
}

ScopedReferenceServer::~ScopedReferenceServer()
{
    if (m_registered)
        SetDefaultValue(HKEY_CLASSES_ROOT, m_key, m_original);
}

// The lock must be initialized before the thread starts, because Visit may take it at once.
BoxAnswerer::BoxAnswerer(DWORD processId, int question)
    : m_processId(processId), m_question(question), m_thread(NULL), m_stop(0)
{
    InitializeCriticalSection(&m_lock);
    m_thread = CreateThread(NULL, 0, Watch, this, 0, NULL);
}

// The watcher sees the flag within one 20 ms pass; the lock is deleted only after the thread has
// ended.
BoxAnswerer::~BoxAnswerer()
{
    InterlockedExchange(&m_stop, 1);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    DeleteCriticalSection(&m_lock);
}

std::vector<Box> BoxAnswerer::Boxes()
{
    EnterCriticalSection(&m_lock);
    std::vector<Box> copy = m_boxes;
    LeaveCriticalSection(&m_lock);
    return copy;
}

// Polls every 20 ms; the unsigned tick subtraction still works across a GetTickCount wrap.
bool BoxAnswerer::WaitForBoxes(size_t count, DWORD timeoutMs)
{
    DWORD began = GetTickCount();
    while (Boxes().size() < count)
    {
        if (GetTickCount() - began > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

DWORD WINAPI BoxAnswerer::Watch(void* self)
{
    BoxAnswerer* answerer = static_cast<BoxAnswerer*>(self);
    while (!answerer->m_stop)
    {
        EnumWindows(Visit, reinterpret_cast<LPARAM>(answerer));
        Sleep(20);
    }
    return 0;
}

BOOL CALLBACK BoxAnswerer::Visit(HWND window, LPARAM self)
{
    BoxAnswerer* answerer = reinterpret_cast<BoxAnswerer*>(self);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[32] = {0};
    GetClassNameA(window, className, sizeof(className));
    // Only visible windows of the dialog class "#32770" that belong to the watched process count
    // as boxes.
    if (processId != answerer->m_processId || strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    // A box stays on screen until its posted answer is handled, so it would be met again on the
    // next 20 ms pass; each window is recorded and answered once.
    for (HWND answered : answerer->m_answered)
    {
        if (answered == window)
            return TRUE;
    }
    Box box;
    box.caption = TextOf(window);
    // 0xFFFF is the identifier of a message box's text control.
    box.text = TextOf(GetDlgItem(window, 0xFFFF));
    int answer = box.text == "Find a new reference file, Do you want to update?" ? answerer->m_question : IDOK;
    EnterCriticalSection(&answerer->m_lock);
    answerer->m_boxes.push_back(box);
    answerer->m_answered.push_back(window);
    LeaveCriticalSection(&answerer->m_lock);
    // A WM_COMMAND with a button identifier acts as a press of that button; posting it keeps the
    // watcher from blocking on the box's thread.
    PostMessageA(window, WM_COMMAND, answer, 0);
    return TRUE;
}

Program::Program(const std::string& exeName, const std::string& arguments) : m_process(NULL), m_id(0), m_frame(NULL)
{
    // The path is quoted and the arguments are appended as given, so they must begin with a space,
    // as in " /scan /out scan".
    m_process = testutil::StartProcess("\"" + testutil::BinDir() + "\\" + exeName + "\"" + arguments, NULL, &m_id);
}

Program::~Program()
{
    // Only a process that is still running is killed, with exit code 99.
    if (m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
    {
        TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, kCloseTimeoutMs);
    }
    if (m_process)
        CloseHandle(m_process);
}

bool Program::WaitForWindow()
{
    if (!m_process)
        return false;
    m_frame = testutil::WaitForMainFrame(m_id, m_process, kWindowTimeoutMs);
    return m_frame != NULL;
}

// Sending the "More" click waits until it has been handled, so the link panel is visible before it
// is looked up.
bool Program::PressHelpUpdateLink(int id)
{
    HWND nav = GetDlgItem(m_frame, 0xE900);
    HWND more = GetDlgItem(nav, kMoreButtonId);
    if (!nav || !more)
        return false;
    // "More ... " shows the links; its click is served before the link's, which is posted later.
    SendMessageA(more, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(more, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // kHelpLinksPoint is in nav's client coordinates; hidden children are skipped, and a hit on
    // nav itself means no panel.
    HWND links = ChildWindowFromPointEx(nav, kHelpLinksPoint, CWP_SKIPINVISIBLE);
    HWND link = links && links != nav ? GetDlgItem(links, id) : NULL;
    if (!link || !IsWindowVisible(link))
        return false;
    PostClick(link);
    return true;
}

int Program::Close()
{
    if (m_frame)
        PostMessageA(m_frame, WM_CLOSE, 0, 0);
    return WaitForExit(kCloseTimeoutMs);
}

// Returns -1 when there is no process or it did not end in time; a process that exits with -1
// gives the same value.
int Program::WaitForExit(DWORD timeoutMs)
{
    if (!m_process || WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(m_process, &code);
    return static_cast<int>(code);
}
}
