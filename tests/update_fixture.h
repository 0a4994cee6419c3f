#pragma once
// What the online update tests share: the HTTP servers and signed libraries of the
// UpdateServer fixture (tests/update_server.py), the real program started in a scratch folder
// and driven by messages, and an answerer for its message boxes that can say Yes or No.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace updatetest
{
// The fixture written by tests/update_server.py: one server port per case, the version texts
// of the built library and of the newer and older copies, and the folder with the signed
// libraries ("newer.dll", "newer.dll.sig", "older.dll", ..., see the script).
struct Fixture
{
    std::string folder;
    std::map<std::string, int> ports;
    std::string currentVersion, newerVersion, olderVersion;

    // FALSE (with a reason for the test's failure) when the fixture is not there: the update
    // tests run under CTest, which starts the servers first.
    bool Load(std::string* why);
    std::string File(const std::string& name) const { return folder + "\\" + name; }
    std::string Server(const std::string& caseName) const;
};

// Points the update at a server (HKCU\Software\Sentrova\Update "Server") for the life of the
// object; the value is removed again afterwards.
class ScopedUpdateServer
{
public:
    explicit ScopedUpdateServer(const std::string& server);
    ~ScopedUpdateServer();
    ScopedUpdateServer(const ScopedUpdateServer&) = delete;
    ScopedUpdateServer& operator=(const ScopedUpdateServer&) = delete;
};

// Registers the reference component's server as the "sentrova.dll" of the given folder for the
// life of the object, so the program loads the library its start-up installed there.
class ScopedReferenceServer
{
public:
    explicit ScopedReferenceServer(const std::string& dllPath);
    ~ScopedReferenceServer();
    ScopedReferenceServer(const ScopedReferenceServer&) = delete;
    ScopedReferenceServer& operator=(const ScopedReferenceServer&) = delete;

private:
    std::string m_key;
    std::string m_original;
    bool m_registered;
};

struct Box
{
    std::string caption;
    std::string text;
};

// Watches a process for message boxes on a thread of its own and answers each: the question
// "Find a new reference file, Do you want to update?" with `question` (IDYES or IDNO), every
// other box with OK. Records each box. Stops on destruction.
class BoxAnswerer
{
public:
    BoxAnswerer(DWORD processId, int question);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    std::vector<Box> Boxes();
    // Waits until `count` boxes have been answered; FALSE after timeoutMs.
    bool WaitForBoxes(size_t count, DWORD timeoutMs);

private:
    static DWORD WINAPI Watch(void* self);
    static BOOL CALLBACK Visit(HWND window, LPARAM self);

    DWORD m_processId;
    int m_question;
    HANDLE m_thread;
    volatile LONG m_stop;
    CRITICAL_SECTION m_lock;
    std::vector<Box> m_boxes;
    std::vector<HWND> m_answered;
};

// A program of the build started in the current directory, with the arguments given;
// terminated if still running when the object goes.
class Program
{
public:
    explicit Program(const std::string& exeName, const std::string& arguments = std::string());
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD Id() const { return m_id; }
    bool Started() const { return m_process != NULL; }
    // Waits for the main window; FALSE when the program ended first or it did not come in time.
    bool WaitForWindow();
    // Presses "More ... " and then a link of the Help & Update panel (16385 or 16386) with
    // posted mouse messages, as a user's clicks would arrive.
    bool PressHelpUpdateLink(int id);
    // Closes the main window as its close button does and waits for the end; the exit code,
    // or -1 when it did not end in time.
    int Close();
    // Waits for the process to end by itself; the exit code, or -1.
    int WaitForExit(DWORD timeoutMs);

private:
    HANDLE m_process;
    DWORD m_id;
    HWND m_frame;
};
}
