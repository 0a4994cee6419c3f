#pragma once
// Shared test fixtures: a scratch working directory, file helpers, registry clean-up and an
// answerer for message boxes that the code under test shows.

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testutil
{
// The folder of the test executable (the build's bin folder, beside the components and helpers).
std::string BinDir();

// Creates a fresh folder under %TEMP%, makes it the current directory and on destruction
// restores the old current directory and deletes the folder with everything in it.
class ScopedWorkDir
{
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_previous;
    std::string m_path;
};

void DeleteTree(const std::string& path);
bool FileExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);   // empty when missing
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Splits text into its CR LF terminated lines (each without its CR LF); a rest without line
// end is returned as the last element.
std::vector<std::string> SplitLines(const std::string& text);
// Sets a file's creation and last-write times (NULL leaves one as it is); false when it cannot.
bool SetFileTimes(const std::string& path, const FILETIME* created, const FILETIME* written);

// Runs a program and waits for it; returns its exit code, or -1 when it could not start or
// did not end within timeoutMs (it is then terminated).
int RunProcess(const std::string& commandLine, DWORD timeoutMs = 60000, const char* workDir = NULL);

// Starts a program without waiting; the caller waits for and closes the returned process handle.
HANDLE StartProcess(const std::string& commandLine, const char* workDir = NULL, DWORD* processId = NULL);

// Starts a Linux program (its path as Wine names it, e.g. Z:\usr\bin\python3): Wine hands it to
// the host and gives back no process handle that could be waited on. False when it did not start.
bool StartHostProgram(const std::string& commandLine);

// Deletes a registry key tree when the object goes; for keys a test writes.
class ScopedRegKeyDeleter
{
public:
    ScopedRegKeyDeleter(HKEY root, const std::string& path) : m_root(root), m_path(path) {}
    ~ScopedRegKeyDeleter();

private:
    HKEY m_root;
    std::string m_path;
};

// Sets a REG_SZ value (creating its key) and deletes the value again on destruction; for
// settings a test gives the code under test.
class ScopedRegString
{
public:
    ScopedRegString(HKEY root, const std::string& path, const std::string& name, const std::string& value);
    ~ScopedRegString();
    ScopedRegString(const ScopedRegString&) = delete;
    ScopedRegString& operator=(const ScopedRegString&) = delete;

private:
    HKEY m_root;
    std::string m_path;
    std::string m_name;
};

// Sets the Windows version that Wine reports to one program ("win98", "win2k", "winxp", ...)
// and removes the setting on destruction.
class ScopedWineVersion
{
public:
    ScopedWineVersion(const std::string& exeName, const char* version);
    ~ScopedWineVersion();

private:
    std::string m_key;
};

// Points a registered COM server at a file that does not exist, for the life of the object, so
// that creating the component fails as it does when it is not installed.
class ScopedBrokenRegistration
{
public:
    explicit ScopedBrokenRegistration(const CLSID& clsid);
    ~ScopedBrokenRegistration();
    bool WasRegistered() const { return m_registered; }

private:
    void SetServer(const std::string& path);

    std::string m_path;
    std::string m_original;
    bool m_registered;
};

struct AnsweredBox
{
    std::string caption;
    std::string text;
    int answer;
};

// Calls `visit` for every top-level window, then `afterPass` when given, every 20 ms on a thread
// of its own, from Start until Stop (or destruction). The dialog watchers of the tests share it:
// they stop it before they let go of what `visit` uses.
class WindowWatch
{
public:
    WindowWatch() {}
    ~WindowWatch() { Stop(); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    void Start(WNDENUMPROC visit, LPARAM context, void (*afterPass)(LPARAM context) = NULL);
    // Returns when the thread has ended; nothing happens when it is not running.
    void Stop();

private:
    static DWORD WINAPI Run(void* self);

    WNDENUMPROC m_visit = NULL;
    LPARAM m_context = 0;
    void (*m_afterPass)(LPARAM) = NULL;
    HANDLE m_thread = NULL;
    volatile LONG m_stop = 0;
};

// Watches a process (by default this one) for dialog boxes (class #32770) on a thread of its own
// and answers each, IDOK unless answers were queued, recording its caption and text. Property
// sheets (dialogs holding a tab control) are left alone. Stops on destruction.
class MessageBoxAnswerer
{
public:
    explicit MessageBoxAnswerer(DWORD processId = GetCurrentProcessId());
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    std::vector<AnsweredBox> Boxes();
    // The answers for the next boxes that appear, in order (IDYES, IDNO, IDOK, IDCANCEL, or the
    // id of a dialog's button); boxes after them get IDOK.
    void QueueAnswers(const std::vector<int>& answers);
    // Whether a box of the process is showing now.
    bool IsBoxShowing();
    // Dialogs with this caption are neither answered nor recorded (a dialog the test drives
    // itself, such as an editor).
    void LeaveAlone(const std::string& caption);

private:
    struct Answered
    {
        HWND window;
        int answer;
    };
    static BOOL CALLBACK VisitWindow(HWND window, LPARAM self);

    DWORD m_processId;
    WindowWatch m_watch;
    CRITICAL_SECTION m_lock;
    std::vector<AnsweredBox> m_boxes;
    std::vector<Answered> m_answered;
    std::vector<int> m_queuedAnswers;
    std::vector<std::string> m_leftAlone;
};
}

struct IReference;

namespace testutil
{
// Creates the real reference component (as start-up does) into g_pReference, with extra rules
// loaded from a definitions file through the component's "ExtraDefinitions" setting
// (HKCU\Software\Sentrova\Reference). Initialises COM on the calling thread. The rules are
// definition lines, e.g. "process | evil.exe | 1 | Test Trojan". Releases and cleans up on
// destruction.
class ScopedReference
{
public:
    explicit ScopedReference(const std::vector<std::string>& extraRules = std::vector<std::string>());
    ~ScopedReference();
    ScopedReference(const ScopedReference&) = delete;
    ScopedReference& operator=(const ScopedReference&) = delete;

    IReference* Get() const;

private:
    std::string m_rulesPath;
    bool m_comInitialized;
};
}

namespace testutil
{
// The main window of a program started from outside: its visible frame that holds the view pane.
// NULL when the process ended first or none came within timeoutMs.
HWND WaitForMainFrame(DWORD processId, HANDLE process, DWORD timeoutMs);
// The visible child window at (x, y) of the parent's client area; NULL where there is none.
HWND ChildAt(HWND parent, int x, int y);
// A click at (x, y) of a control of another process, sent: it returns when the control has taken it.
void Click(HWND control, int x = 10, int y = 10);

bool KeyExists(HKEY root, const std::string& path);
bool ValueExists(HKEY root, const std::string& path, const char* name);

// Sets one registry value, creating its key (and missing parents) as needed; data holds the
// exact bytes stored. Returns the RegSetValueEx result.
LONG SetRegValue(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& data);

// One registry value exactly as stored: its name, type and bytes.
struct RegValue
{
    std::string name;
    DWORD type;
    std::string data;
    bool operator==(const RegValue& other) const
    {
        return name == other.name && type == other.type && data == other.data;
    }
};
// Every value of an open key, in enumeration order, long names and data included.
std::vector<RegValue> ReadValues(HKEY key);
// The names of an open key's subkeys, in enumeration order.
std::vector<std::string> SubkeyNames(HKEY key);

// Saves the values of a registry key - all of them, or only those named (matched without
// regard to case; "" is the default value) - and removes them, so a test starts from a known
// state. On destruction the key gets exactly the saved values back; a key that did not exist
// is removed again together with any parents the test created.
class ScopedRegValues
{
public:
    ScopedRegValues(HKEY root, const std::string& path, const std::vector<std::string>& names = std::vector<std::string>());
    ~ScopedRegValues();
    ScopedRegValues(const ScopedRegValues&) = delete;
    ScopedRegValues& operator=(const ScopedRegValues&) = delete;

    bool KeyExisted() const { return m_createdTop.empty(); }

private:
    bool Covers(const std::string& name) const;
    void RemoveCoveredValues();

    HKEY m_root;
    std::string m_path;
    std::vector<std::string> m_names;   // empty: all values
    std::vector<RegValue> m_saved;
    std::string m_createdTop;           // the topmost key of the path that did not exist
};

// What a table row plants (scoped keys, files, processes) stays until the row is over and goes
// in reverse order, the last planted first.
class Guards
{
public:
    Guards() {}
    ~Guards()
    {
        while (!m_items.empty())
            m_items.pop_back();
    }
    Guards(const Guards&) = delete;
    Guards& operator=(const Guards&) = delete;

    template <class T, class... Args>
    T& Add(Args&&... args)
    {
        std::shared_ptr<T> item = std::make_shared<T>(std::forward<Args>(args)...);
        m_items.push_back(item);
        return *item;
    }

private:
    std::vector<std::shared_ptr<void>> m_items;
};

// Keeps a file's bytes and puts them back on destruction (or deletes the file when it did not
// exist), for tests that must change files of the system such as WIN.INI.
class ScopedFileRestore
{
public:
    explicit ScopedFileRestore(const std::string& path);
    ~ScopedFileRestore();
    ScopedFileRestore(const ScopedFileRestore&) = delete;
    ScopedFileRestore& operator=(const ScopedFileRestore&) = delete;

private:
    std::string m_path;
    bool m_existed;
    std::string m_bytes;
};

// What a scanner wrote: its count, its result file and the log section it appended to an
// empty log. Runs the scanner in the current directory (use ScopedWorkDir).
struct ScannerOutput
{
    int found;
    std::string result;
    std::string log;
    bool resultExists;
};
ScannerOutput RunScanner(int (*scan)(HANDLE hLog), const char* resultFileName);

// Runs a scanner with a scratch log of its own and returns the section it wrote; its count goes
// to *found. The result file stays where the scanner left it.
std::string CaptureScannerLog(int (*scan)(HANDLE hLog), int* found);

// A result line as the sheet's line reader hands it to a page: its bytes up to the CR, the LF not
// counted (it stays after them), in a zeroed buffer.
struct ResultLine
{
    explicit ResultLine(const std::string& line);
    char bytes[1024];
    int length;
};

// Whether a page's parser takes this result line (as the sheet reads it) into *record.
template <class Record>
bool ParsePageLine(BOOL (*parse)(char*, int, Record*), const std::string& line, Record* record)
{
    ResultLine buffer(line);
    return parse(buffer.bytes, buffer.length, record) != FALSE;
}
}
