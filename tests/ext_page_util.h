#pragma once
// For the extension, hosts and file pages' tests: the dialogs a page opens on top of the sheet
// (the hosts editor), pressed and read from outside, and what a program has loaded.

#include <windows.h>

#include <string>

namespace extpage
{
// The program's visible dialog (class #32770) with this caption; NULL when none came in time.
HWND WaitForDialog(DWORD processId, const char* caption, DWORD timeoutMs = 20000);
bool WaitUntilGone(HWND window, DWORD timeoutMs = 20000);
// Presses a button without waiting for the action: one that opens a modal dialog does not return
// before the dialog closes.
void PostClick(HWND button);
// A window's whole text, however long.
std::string WindowText(HWND window);
// Sets an edit's text as a paste would leave it (WM_SETTEXT, then marked changed).
void SetEditText(HWND edit, const std::string& text);
// Whether a module with this full path is loaded in the process.
bool HasModule(DWORD processId, const std::string& path);
// Gives the window the keyboard and presses and releases a key there, as the user would.
void PressKey(HWND window, WORD virtualKey);

// ext_hooker.exe (tests/helpers/ext_hooker.cpp): another process that holds a hook from the given
// library, a keyboard hook or, with `messageQueue`, one on every thread's message queue. Told to
// let go (and ended if it will not) on destruction.
class Hooker
{
public:
    explicit Hooker(const std::string& library, bool messageQueue = false);
    ~Hooker();
    Hooker(const Hooker&) = delete;
    Hooker& operator=(const Hooker&) = delete;
    // Whether the hook was set in time.
    bool Hooked() const { return m_hooked; }

private:
    HANDLE m_ready;
    HANDLE m_quit;
    HANDLE m_process;
    bool m_hooked;
};

// A registry link whose target does not exist: it can be neither opened nor deleted by name, as a
// key the user may not touch cannot, and it keeps its parent key from being deleted. Removed
// again by the object.
class DanglingLink
{
public:
    DanglingLink(HKEY root, const std::string& path);
    ~DanglingLink();
    DanglingLink(const DanglingLink&) = delete;
    DanglingLink& operator=(const DanglingLink&) = delete;
    bool Made() const { return m_made; }

private:
    HKEY m_root;
    std::string m_path;
    bool m_made = false;
};
}
