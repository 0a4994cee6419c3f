/*
 * Provides shared helpers for the scanner tests on Windows and Wine: scratch working directories,
 * raw file reads and writes, process start-up, registry values that are set or saved and put back,
 * and a thread that answers the message boxes of a watched process. Most types are scope guards
 * whose destructors undo what their constructors changed, so a test must keep each guard alive
 * across the code it tests. ScopedReference creates the reference COM object into the global
 * g_pReference, together with an optional extra rules file registered under the current user.
 * RunScanner and CaptureScannerLog run a scan function against a fresh log file and hand back its
 * bytes and the result file.
 */
#include "tests/testutil.h"

#include <objbase.h>
#include <shlwapi.h>
#include <string.h>

namespace testutil
{
// Returns the folder of the running executable: the module path cut at its last backslash. With no
// backslash, the whole name comes back unchanged.
std::string BinDir()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof(path));
    char* slash = strrchr(path, '\\');
    if (slash)
        *slash = '\0';
    return path;
}

// Each guard gets a new folder under the temp directory, named from the process id and a static
// counter that is incremented atomically, so guards in one process never pick the same name.
ScopedWorkDir::ScopedWorkDir()
{
    char previous[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof(previous), previous);
    m_previous = previous;
    char temp[MAX_PATH] = {0};
    GetTempPathA(sizeof(temp), temp);
    static LONG counter = 0;
    char name[MAX_PATH];
    wsprintfA(name, "%ssentrova-test-%lu-%ld", temp, GetCurrentProcessId(), InterlockedIncrement(&counter));
    m_path = name;
    // Any existing folder with that name is removed before it is created again.
    DeleteTree(m_path);
    CreateDirectoryA(m_path.c_str(), NULL);
    // From here on, relative paths resolve inside the scratch folder; the destructor switches back
    // before deleting, because a process's current directory cannot be removed.
    SetCurrentDirectoryA(m_path.c_str());
}

ScopedWorkDir::~ScopedWorkDir()
{
    SetCurrentDirectoryA(m_previous.c_str());
    DeleteTree(m_path);
}

// Removes path and everything under it, recursing into subfolders and clearing attributes first so
// read-only files can be deleted; errors are ignored, so part of the tree may remain.
void DeleteTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::string name = found.cFileName;
            // Skips the self and parent entries, which would otherwise make the recursion endless.
            if (name == "." || name == "..")
                continue;
            std::string child = path + "\\" + name;
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns the whole file, or an empty string when it cannot be opened, so a missing file and an
// empty file read the same; FileExists tells them apart. Write sharing lets it read a file that
// another handle still has open for writing.
std::string ReadFileBytes(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    // Stops on a read error or at end of file, where ReadFile succeeds with zero bytes.
    while (ReadFile(file, chunk, sizeof(chunk), &got, NULL) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// Replaces path with exactly these bytes, creating the file if needed; failures, including a short
// write, are ignored.
void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(file);
}

// Splits only at CRLF, so a bare LF stays inside a line. A trailing CRLF adds no empty last line,
// "a\r\n\r\nb" gives "a", "" and "b", and empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Sets the creation and last-write times; a NULL pointer leaves that time as it is, and the access
// time is never touched.
bool SetFileTimes(const std::string& path, const FILETIME* created, const FILETIME* written)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BOOL set = SetFileTime(file, created, NULL, written);
    CloseHandle(file);
    return set != FALSE;
}

// Starts commandLine without handle inheritance and returns the process handle, which the caller
// must close, or NULL on failure; the thread handle is closed here.
HANDLE StartProcess(const std::string& commandLine, const char* workDir, DWORD* processId)
{
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    // Wine may fill in no thread handle for a Linux program: only a real one is closed.
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into its command-line buffer, so it gets a writable,
    // null-terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, workDir, &startup, &process))
        return NULL;
    if (process.hThread)
        CloseHandle(process.hThread);
    if (processId)
        *processId = process.dwProcessId;
    return process.hProcess;
}

// Starts a program and keeps no handle to it; only whether creation succeeded is reported.
bool StartHostProgram(const std::string& commandLine)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    // Wine may fill in no handles at all for such a program: only non-null ones are closed.
    PROCESS_INFORMATION process = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return false;
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    return true;
}

// Runs a command to completion and returns its exit code. The result is -1 if the command could
// not start, and also -1, the unchanged initial value, when the wait does not end in exit; in that
// case the process is terminated with code 1.
int RunProcess(const std::string& commandLine, DWORD timeoutMs, const char* workDir)
{
    HANDLE process = StartProcess(commandLine, workDir);
    if (!process)
        return -1;
    DWORD exitCode = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &exitCode);
    else
        TerminateProcess(process, 1);
    CloseHandle(process);
    return static_cast<int>(exitCode);
}

// Deletes the key together with all its subkeys and values when the guard ends.
ScopedRegKeyDeleter::~ScopedRegKeyDeleter()
{
    SHDeleteKeyA(m_root, m_path.c_str());
}

// Writes a REG_SZ value, creating the key if needed, with a stored size that includes the
// terminating null; failures are silent. The destructor deletes only this value and leaves a key
// it created in place.
ScopedRegString::ScopedRegString(HKEY root, const std::string& path, const std::string& name, const std::string& value)
    : m_root(root), m_path(path), m_name(name)
{
    HKEY key;
    if (RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS)
    {
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
}

ScopedRegString::~ScopedRegString()
{
    HKEY key;
    if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
    {
        RegDeleteValueA(key, m_name.c_str());
        RegCloseKey(key);
    }
}

// For the guard's lifetime, points the class's in-process server at a file that does not exist,
// and puts the previous default value back afterwards. If no registration is found, nothing is
// changed.
ScopedBrokenRegistration::ScopedBrokenRegistration(const CLSID& clsid) : m_registered(false)
{
    LPOLESTR text = NULL;
    StringFromCLSID(clsid, &text);
    char clsidText[64] = {0};
    WideCharToMultiByte(CP_ACP, 0, text, -1, clsidText, sizeof(clsidText), NULL, NULL);
    CoTaskMemFree(text);
    m_path = std::string("CLSID\\") + clsidText + "\\InprocServer32";
    char original[MAX_PATH] = {0};
    // The size is in bytes both ways; a value longer than MAX_PATH makes the query fail, and the
    // class is then treated as unregistered.
    LONG size = sizeof(original);
    m_registered = RegQueryValueA(HKEY_CLASSES_ROOT, m_path.c_str(), original, &size) == ERROR_SUCCESS;
    m_original = original;
    if (m_registered)
        SetServer("C:\\no-such-folder\\missing.dll");
}

ScopedBrokenRegistration::~ScopedBrokenRegistration()
{
    if (m_registered)
        SetServer(m_original);
}

void ScopedBrokenRegistration::SetServer(const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, m_path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
    {
        RegSetValueExA(key, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
        RegCloseKey(key);
    }
}

// Sets a Version value for exeName under Wine's per-application defaults; the destructor deletes
// that whole application key, including any values that were already there.
ScopedWineVersion::ScopedWineVersion(const std::string& exeName, const char* version)
    : m_key("Software\\Wine\\AppDefaults\\" + exeName)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS)
    {
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                       static_cast<DWORD>(strlen(version) + 1));
        RegCloseKey(key);
    }
}

ScopedWineVersion::~ScopedWineVersion()
{
    SHDeleteKeyA(HKEY_CURRENT_USER, m_key.c_str());
}

// On a new thread, runs visit over all top-level windows every 20 ms and calls afterPass after
// each pass, until Stop is called. Any earlier watch is stopped first, so one object never runs
// two threads.
void WindowWatch::Start(WNDENUMPROC visit, LPARAM context, void (*afterPass)(LPARAM context))
{
    Stop();
    m_visit = visit;
    m_context = context;
    m_afterPass = afterPass;
    InterlockedExchange(&m_stop, 0);
    m_thread = CreateThread(NULL, 0, Run, this, 0, NULL);
}

void WindowWatch::Stop()
{
    if (!m_thread)
        return;
    // The flag only ends the loop after the current pass and sleep, so Stop blocks until then.
    InterlockedExchange(&m_stop, 1);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = NULL;
}

DWORD WINAPI WindowWatch::Run(void* self)
{
    WindowWatch* watch = static_cast<WindowWatch*>(self);
    while (!watch->m_stop)
    {
        EnumWindows(watch->m_visit, watch->m_context);
        if (watch->m_afterPass)
            watch->m_afterPass(watch->m_context);
        Sleep(20);
    }
    return 0;
}

// Answers the message boxes of processId from the watch thread. The lock is initialized before the
// watch starts, because the thread uses it at once.
MessageBoxAnswerer::MessageBoxAnswerer(DWORD processId) : m_processId(processId)
{
    InitializeCriticalSection(&m_lock);
    m_watch.Start(VisitWindow, reinterpret_cast<LPARAM>(this));
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    // The watch thread is joined before the lock it uses is deleted.
    m_watch.Stop();
    DeleteCriticalSection(&m_lock);
}

std::vector<AnsweredBox> MessageBoxAnswerer::Boxes()
{
    EnterCriticalSection(&m_lock);
    std::vector<AnsweredBox> copy = m_boxes;
    LeaveCriticalSection(&m_lock);
    return copy;
}

// Queued answers are used in order, one per newly seen box; a box that finds the queue empty gets
// IDOK.
void MessageBoxAnswerer::QueueAnswers(const std::vector<int>& answers)
{
    EnterCriticalSection(&m_lock);
    m_queuedAnswers.insert(m_queuedAnswers.end(), answers.begin(), answers.end());
    LeaveCriticalSection(&m_lock);
}

namespace
{
struct BoxSearch
{
    DWORD processId;
    bool found;
};

// A box is a visible top-level window of the process with the standard dialog class and no tab
// control child.
bool IsBoxOf(HWND window, DWORD processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = {0};
    GetClassNameA(window, className, sizeof(className));
    // A property sheet is a dialog too; its tab control tells it apart.
    return owner == processId && strcmp(className, "#32770") == 0 && IsWindowVisible(window) &&
           !FindWindowExA(window, NULL, "SysTabControl32", NULL);
}

// Ends the enumeration at the first box it finds.
BOOL CALLBACK FindBox(HWND window, LPARAM lParam)
{
    BoxSearch* search = reinterpret_cast<BoxSearch*>(lParam);
    if (!IsBoxOf(window, search->processId))
        return TRUE;
    search->found = true;
    return FALSE;
}
}

// Checks once, on the caller's thread, and answers nothing.
bool MessageBoxAnswerer::IsBoxShowing()
{
    BoxSearch search = {m_processId, false};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Boxes whose caption is exactly this text are neither recorded nor answered.
void MessageBoxAnswerer::LeaveAlone(const std::string& caption)
{
    EnterCriticalSection(&m_lock);
    m_leftAlone.push_back(caption);
    LeaveCriticalSection(&m_lock);
}

// Runs on the watch thread for each top-level window. A box is recorded once with its caption,
// text and answer; when the same window is still there on a later pass, it is sent the answer it
// got the first time, not a new queued one.
BOOL CALLBACK MessageBoxAnswerer::VisitWindow(HWND window, LPARAM self)
{
    MessageBoxAnswerer* answerer = reinterpret_cast<MessageBoxAnswerer*>(self);
    if (!IsBoxOf(window, answerer->m_processId))
        return TRUE;

    EnterCriticalSection(&answerer->m_lock);
    if (!answerer->m_leftAlone.empty())
    {
        char caption[256] = {0};
        GetWindowTextA(window, caption, sizeof(caption));
        for (const std::string& leftAlone : answerer->m_leftAlone)
        {
            if (leftAlone == caption)
            {
                LeaveCriticalSection(&answerer->m_lock);
                return TRUE;
            }
        }
    }
    int answer = IDOK;
    bool seen = false;
    // A handle already listed counts as the same box, even if a later box reuses that handle.
    for (const Answered& answered : answerer->m_answered)
    {
        if (answered.window == window)
        {
            seen = true;
            answer = answered.answer;
        }
    }
    if (!seen)
    {
        if (!answerer->m_queuedAnswers.empty())
        {
            answer = answerer->m_queuedAnswers.front();
            answerer->m_queuedAnswers.erase(answerer->m_queuedAnswers.begin());
        }
        AnsweredBox box;
        char text[1024] = {0};
        GetWindowTextA(window, text, sizeof(text));
        box.caption = text;
        // A message box's text is the static control with id 0xFFFF.
        memset(text, 0, sizeof(text));
        GetDlgItemTextA(window, 0xFFFF, text, sizeof(text));
        box.text = text;
        box.answer = answer;
        answerer->m_boxes.push_back(box);
        answerer->m_answered.push_back(Answered{window, answer});
    }
    LeaveCriticalSection(&answerer->m_lock);
    // The answer is posted as the command id, the same as pressing that button; posting does not
    // wait for the box's thread and happens outside the lock.
    PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(answer), 0);
    return TRUE;
}
}

#include <objbase.h>

#include "app/globals.h"
#include "reference/IReference.h"

namespace testutil
{
static const char kReferenceSettings[] = "Software\\Sentrova\\Reference";

// Initializes COM on this thread as a single-threaded apartment and remembers whether that call
// succeeded. With extra rules, it writes a rules file named by process id in the temp folder and
// records its path in the current user's reference settings, before the object is created into
// g_pReference.
ScopedReference::ScopedReference(const std::vector<std::string>& extraRules)
    : m_comInitialized(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)))
{
    if (!extraRules.empty())
    {
        char temp[MAX_PATH] = {0};
        GetTempPathA(sizeof(temp), temp);
        char name[MAX_PATH];
        wsprintfA(name, "%ssentrova-test-rules-%lu.txt", temp, GetCurrentProcessId());
        m_rulesPath = name;
        std::string text = "[Sentrova Definitions 1]\r\nversion=test\r\n";
        for (const std::string& rule : extraRules)
            text += rule + "\r\n";
        WriteFileBytes(m_rulesPath, text);
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kReferenceSettings, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS)
        {
            RegSetValueExA(key, "ExtraDefinitions", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_rulesPath.c_str()),
                           static_cast<DWORD>(m_rulesPath.size() + 1));
            RegCloseKey(key);
        }
    }
    // Cleared first, so a failed creation leaves NULL, which Get then returns.
    g_pReference = NULL;
    CoCreateInstance(CLSID_SentrovaReference, NULL, CLSCTX_INPROC_SERVER, IID_IReference,
                     reinterpret_cast<void**>(&g_pReference));
}

// Releases the object before its rules value and file are removed, and uninitializes COM last,
// only if this guard's own initialization succeeded.
ScopedReference::~ScopedReference()
{
    if (g_pReference)
        g_pReference->Release();
    g_pReference = NULL;
    if (!m_rulesPath.empty())
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kReferenceSettings, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
        {
            RegDeleteValueA(key, "ExtraDefinitions");
            RegCloseKey(key);
        }
        DeleteFileA(m_rulesPath.c_str());
    }
    if (m_comInitialized)
        CoUninitialize();
}

IReference* ScopedReference::Get() const
{
    return g_pReference;
}
}

namespace testutil
{
// Writes raw bytes under any type, creating the key if needed. Unlike ScopedRegString, no
// terminator is added, so string data must carry its own. Returns the registry error code.
LONG SetRegValue(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& data)
{
    HKEY key;
    LONG result = RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    if (result != ERROR_SUCCESS)
        return result;
    result = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return result;
}

// Reads every value of an open key with its raw data, in enumeration order. It stops at the first
// index that fails, including one whose name or data does not fit buffers sized from the key's
// reported maxima.
std::vector<RegValue> ReadValues(HKEY key)
{
    std::vector<RegValue> values;
    DWORD maxName = 0;
    DWORD maxData = 0;
    RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &maxName, &maxData, NULL, NULL);
    // The longest name counts characters; a double-byte code page needs up to two bytes each.
    std::vector<char> name(2 * maxName + 2);
    std::vector<BYTE> data(maxData + 2);
    for (DWORD index = 0;; ++index)
    {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(key, index, name.data(), &nameLength, NULL, &type, data.data(), &dataSize) != ERROR_SUCCESS)
            break;
        // nameLength and dataSize come back as the lengths actually written, so embedded nulls in
        // the data are kept.
        RegValue value = {std::string(name.data(), nameLength), type,
                          std::string(reinterpret_cast<const char*>(data.data()), dataSize)};
        values.push_back(value);
    }
    return values;
}

std::vector<std::string> SubkeyNames(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index)
    {
        char name[1024] = {0};
        DWORD length = sizeof(name);
        // A name too long for the buffer fails the call and ends the listing early.
        if (RegEnumKeyExA(key, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        names.push_back(std::string(name, length));
    }
    return names;
}

// Saves and removes the values in names, or every value when names is empty; the destructor
// removes whatever the test wrote and restores the saved values. If part of the path is missing,
// the guard instead remembers the shortest missing prefix and deletes that whole key at the end.
ScopedRegValues::ScopedRegValues(HKEY root, const std::string& path, const std::vector<std::string>& names)
    : m_root(root), m_path(path), m_names(names)
{
    // Find the first part of the path that is missing, to remove what the test creates.
    size_t end = 0;
    // For "A\B\C" the prefixes checked are "A", "A\B" and then the whole path, when find returns
    // npos and substr takes everything. If only "A" exists, m_createdTop becomes "A\B".
    while (end != std::string::npos)
    {
        end = m_path.find('\\', end + 1);
        std::string part = m_path.substr(0, end);
        HKEY key;
        if (RegOpenKeyExA(m_root, part.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        {
            m_createdTop = part;
            return;
        }
        RegCloseKey(key);
    }

    HKEY key;
    if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    for (const RegValue& value : ReadValues(key))
    {
        if (Covers(value.name))
            m_saved.push_back(value);
    }
    RegCloseKey(key);
    RemoveCoveredValues();
}

ScopedRegValues::~ScopedRegValues()
{
    // A key the guard found missing is deleted with everything the test put under it, and nothing
    // is restored.
    if (!m_createdTop.empty())
    {
        SHDeleteKeyA(m_root, m_createdTop.c_str());
        return;
    }
    RemoveCoveredValues();
    for (const RegValue& saved : m_saved)
        SetRegValue(m_root, m_path, saved.name.c_str(), saved.type, saved.data);
}

// Names compare case-insensitively, as registry value names do.
bool ScopedRegValues::Covers(const std::string& name) const
{
    if (m_names.empty())
        return true;
    for (const std::string& covered : m_names)
    {
        if (lstrcmpiA(covered.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

void ScopedRegValues::RemoveCoveredValues()
{
    HKEY key;
    if (RegOpenKeyExA(m_root, m_path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    if (m_names.empty())
    {
        // Every value goes, long names included: collect first, the indexes shift on deletion.
        for (const RegValue& value : ReadValues(key))
            RegDeleteValueA(key, value.name.c_str());
    }
    else
    {
        // An empty name stands for the key's default value, which is deleted by passing NULL.
        for (const std::string& value : m_names)
            RegDeleteValueA(key, value.empty() ? NULL : value.c_str());
    }
    RegCloseKey(key);
}

// Records whether the file existed and what it held; the destructor writes those bytes back, or
// deletes a file that did not exist before.
ScopedFileRestore::ScopedFileRestore(const std::string& path)
    : m_path(path), m_existed(FileExists(path)), m_bytes(ReadFileBytes(path))
{
}

ScopedFileRestore::~ScopedFileRestore()
{
    if (m_existed)
        WriteFileBytes(m_path, m_bytes);
    else
        DeleteFileA(m_path.c_str());
}

// Runs scan against a fresh scan-section.log in the current directory, returns what it wrote and
// deletes the file. If the file cannot be created, the scan still runs, with INVALID_HANDLE_VALUE
// as its log.
std::string CaptureScannerLog(int (*scan)(HANDLE hLog), int* found)
{
    HANDLE log = CreateFileA("scan-section.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    *found = scan(log);
    if (log != INVALID_HANDLE_VALUE)
        CloseHandle(log);
    std::string section = ReadFileBytes("scan-section.log");
    DeleteFileA("scan-section.log");
    return section;
}

// Also reports whether scan created resultFileName and returns its bytes, then deletes the file so
// the next run starts without it.
ScannerOutput RunScanner(int (*scan)(HANDLE hLog), const char* resultFileName)
{
    ScannerOutput output;
    output.log = CaptureScannerLog(scan, &output.found);
    output.resultExists = FileExists(resultFileName);
    output.result = ReadFileBytes(resultFileName);
    DeleteFileA(resultFileName);
    return output;
}
}

namespace testutil
{
// Copies at most sizeof(bytes) - 1 bytes into a zeroed buffer, so it stays null-terminated. One
// trailing newline is dropped from length only and stays in the buffer: "a=b\n" gives length 3.
ResultLine::ResultLine(const std::string& line)
{
    memset(bytes, 0, sizeof(bytes));
    size_t size = line.size() < sizeof(bytes) - 1 ? line.size() : sizeof(bytes) - 1;
    memcpy(bytes, line.data(), size);
    length = static_cast<int>(size);
    if (length > 0 && bytes[length - 1] == '\n')
        --length;
}
}

namespace testutil
{
bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Any value type counts; a NULL name asks about the key's default value.
bool ValueExists(HKEY root, const std::string& path, const char* name)
{
    return RegGetValueA(root, path.c_str(), name, RRF_RT_ANY, NULL, NULL, NULL) == ERROR_SUCCESS;
}
}

namespace testutil
{
namespace
{
struct FrameSearch
{
    DWORD processId;
    HWND found;
};

// Matches a visible top-level window of the process that has a child with id 0xE900.
BOOL CALLBACK MatchFrame(HWND window, LPARAM lParam)
{
    FrameSearch* search = reinterpret_cast<FrameSearch*>(lParam);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId || !IsWindowVisible(window) || !GetDlgItem(window, 0xE900))
        return TRUE;
    search->found = window;
    return FALSE;
}
}

// Polls every 50 ms until such a window appears, and returns NULL on timeout or as soon as the
// process exits. The unsigned subtraction keeps the elapsed time right across a GetTickCount
// wraparound.
HWND WaitForMainFrame(DWORD processId, HANDLE process, DWORD timeoutMs)
{
    DWORD began = GetTickCount();
    FrameSearch search = {processId, NULL};
    while (!search.found)
    {
        if (GetTickCount() - began > timeoutMs || WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
            return NULL;
        EnumWindows(MatchFrame, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

// Sends a left-button press and release at client coordinates x, y, and waits for each to be
// handled; the real pointer does not move.
void Click(HWND control, int x, int y)
{
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Returns the visible child under the client point, or NULL when the point hits the parent itself.
HWND ChildAt(HWND parent, int x, int y)
{
    POINT point = {x, y};
    HWND child = ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE);
    return child == parent ? NULL : child;
}
}
