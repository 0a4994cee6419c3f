/*
 * Drives another program's dialogs from outside and sets up side processes and registry entries
 * for tests. Dialogs are found by polling EnumWindows every 20 ms. Text is moved with
 * SendMessageTimeoutA, so a stalled window costs at most one timeout per call. Hooker pairs a
 * helper process with two per-instance named events, one for ready and one for quit. DanglingLink
 * makes a registry link to an absent key and removes it again through NtDeleteKey.
 */
#include "tests/ext_page_util.h"

#include <tlhelp32.h>
#include <string.h>

#include <vector>

#include "tests/testutil.h"

namespace extpage
{
namespace
{
const DWORD kSendTimeoutMs = 60000;

struct DialogSearch
{
    DWORD processId;
    const char* caption;
    HWND found;
};

// EnumWindows callback: TRUE moves on to the next top-level window. FALSE stops the walk once a
// visible window of the wanted process has the standard dialog class and exactly the wanted
// caption, compared case-sensitively.
BOOL CALLBACK MatchDialog(HWND window, LPARAM lParam)
{
    DialogSearch* search = reinterpret_cast<DialogSearch*>(lParam);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId || !IsWindowVisible(window))
        return TRUE;
    char className[64] = {0};
    char caption[256] = {0};
    GetClassNameA(window, className, sizeof(className));
    GetWindowTextA(window, caption, sizeof(caption));
    if (strcmp(className, "#32770") != 0 || strcmp(caption, search->caption) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}
}

HWND WaitForDialog(DWORD processId, const char* caption, DWORD timeoutMs)
{
    DWORD began = GetTickCount();
    for (;;)
    {
        DialogSearch search = {processId, caption, NULL};
        EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        // Unsigned subtraction stays correct when GetTickCount wraps. The check comes after one
        // search, so a timeout of 0 still looks once.
        if (GetTickCount() - began > timeoutMs)
            return NULL;
        Sleep(20);
    }
}

bool WaitUntilGone(HWND window, DWORD timeoutMs)
{
    DWORD began = GetTickCount();
    // A destroyed window and a merely hidden one both count as gone.
    while (IsWindow(window) && IsWindowVisible(window))
    {
        if (GetTickCount() - began > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

void PostClick(HWND button)
{
    PostMessageA(button, BM_CLICK, 0, 0);
}

std::string WindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kSendTimeoutMs, &length))
        return "";
    std::vector<char> text(length + 1, '\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                        kSendTimeoutMs, &copied);
    // copied stays 0 when the second send fails or times out, which gives an empty string. A count
    // as large as the buffer is cut so the terminating null is left out.
    return std::string(text.data(), copied < text.size() ? copied : text.size() - 1);
}

void SetEditText(HWND edit, const std::string& text)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, kSendTimeoutMs,
                        &result);
    // Sets the edit's modified flag, so code that asks EM_GETMODIFY sees the text as changed.
    SendMessageTimeoutA(edit, EM_SETMODIFY, TRUE, 0, SMTO_NORMAL, kSendTimeoutMs, &result);
}

bool HasModule(DWORD processId, const std::string& path)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    bool found = false;
    // The walk stops at the first module whose full path matches, ignoring case.
    for (BOOL more = Module32First(snapshot, &entry); more && !found; more = Module32Next(snapshot, &entry))
        found = lstrcmpiA(entry.szExePath, path.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

void PressKey(HWND window, WORD virtualKey)
{
    // Keystrokes go to the foreground window, so the window is brought forward first. The key-down
    // record is copied and given KEYEVENTF_KEYUP for the release.
    SetForegroundWindow(window);
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = virtualKey;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

Hooker::Hooker(const std::string& library, bool messageQueue)
{
    // Counts instances over the process's lifetime, so no two Hookers of this process or of
    // another running test process share event names.
    static int starts = 0;
    std::string suffix = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++starts);
    std::string readyName = "ext_hooker_ready_" + suffix;
    std::string quitName = "ext_hooker_quit_" + suffix;
    m_ready = CreateEventA(NULL, TRUE, FALSE, readyName.c_str());
    m_quit = CreateEventA(NULL, TRUE, FALSE, quitName.c_str());
    m_process = testutil::StartProcess("\"" + testutil::BinDir() + "\\ext_hooker.exe\" \"" + library + "\" " + readyName +
                                       " " + quitName + (messageQueue ? " getmessage" : ""));
    HANDLE waits[2] = {m_ready, m_process};
    // Index 0 wins only if the ready event fires before the helper exits and within 10 seconds. A
    // failed start leaves a null handle, and the && skips the wait.
    m_hooked = m_process && WaitForMultipleObjects(2, waits, FALSE, 10000) == WAIT_OBJECT_0;
}

Hooker::~Hooker()
{
    SetEvent(m_quit);
    if (m_process)
    {
        if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0)
            TerminateProcess(m_process, 1);
        CloseHandle(m_process);
    }
    CloseHandle(m_ready);
    CloseHandle(m_quit);
}

DanglingLink::DanglingLink(HKEY root, const std::string& path) : m_root(root), m_path(path)
{
    // Each byte is widened on its own, so the path must be plain ASCII.
    std::wstring widePath(path.begin(), path.end());
    HKEY link = NULL;
    if (RegCreateKeyExW(root, widePath.c_str(), 0, NULL, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK, NULL,
                        &link, NULL) != ERROR_SUCCESS)
        return;
    const wchar_t target[] = L"\\Registry\\Machine\\Software\\SentrovaTestNoSuchKey";
    // The link target is stored without its terminating null, so the length drops one wchar_t.
    m_made = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target),
                            sizeof(target) - sizeof(wchar_t)) == ERROR_SUCCESS;
    RegCloseKey(link);
}

// A link is deleted through a handle to the link itself, which RegDeleteKey cannot open.
DanglingLink::~DanglingLink()
{
    typedef LONG(WINAPI * NtDeleteKeyFn)(HANDLE);
    NtDeleteKeyFn deleteKey = reinterpret_cast<NtDeleteKeyFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    HKEY link = NULL;
    if (deleteKey && RegOpenKeyExA(m_root, m_path.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, &link) == 0)
    {
        deleteKey(link);
        RegCloseKey(link);
    }
}
}
