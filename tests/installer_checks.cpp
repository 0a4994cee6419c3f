// What an installation leaves on the machine, read back through Windows itself: run by
// tests/installer_test.sh inside a throwaway prefix after the real installer has run there, never
// by the other suites. The script says where it installed through the environment:
//   SENTROVA_INSTALL_DIR       the folder the installer was told (/D=) or the zip was unpacked to
//   SENTROVA_WORKING_DIR       where the program is expected to keep its working files
//   SENTROVA_EXPECT_VERSION    the version the uninstall entry must name
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "cleaner/ICustomizedCleaner.h"
#include "reference/IReference.h"
#include "tests/testutil.h"

namespace
{
// Bounds the program's start-up, and is reused for the waits on message boxes, on a control
// appearing and on the program ending after WM_CLOSE.
const DWORD kStartTimeoutMs = 30000;
// Bounds one scan in ScanProcessesOnly; the wait for the status text and the wait for the enabled
// button share it, so a run gets 120 s in all, not twice that.
const DWORD kScanTimeoutMs = 120000;
// The uninstall entry, read under HKEY_LOCAL_MACHINE one value at a time through RegString.
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sentrova";
const int kHelpUpdateButton = 16385;   // "Online Update"

// Reads a variable set by the driving script. Gives an empty string when it is unset, or when its
// value does not fit the buffer, since GetEnvironmentVariableA then returns the size it would
// need.
std::string Env(const char* name)
{
    char value[MAX_PATH * 2] = {0};
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? value : "";
}

std::string InstallDir()
{
    return Env("SENTROVA_INSTALL_DIR");
}

// Lower-cases with the system's rules for the ANSI code page, so paths and registry strings
// compare without regard to case, as Windows treats them.
std::string Lower(std::string text)
{
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Paths compared as Windows does: without regard to case, short names made long.
std::string LongPath(const std::string& path)
{
    // If GetLongPathNameA fails, for example because the path does not exist, or its result would
    // not fit, the given path is used as written, so a missing file still compares by its written
    // form.
    char longPath[MAX_PATH] = {0};
    DWORD length = GetLongPathNameA(path.c_str(), longPath, sizeof(longPath));
    return Lower(length > 0 && length < sizeof(longPath) ? longPath : path);
}

// Reads one REG_SZ value. "<no key>" and "<no value>" are returned when the key cannot be opened
// or the value is absent, of another type or too long, so a failed comparison prints which case it
// was. A NULL name reads the key's default value.
std::string RegString(HKEY root, const std::string& key, const char* name)
{
    HKEY opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return "<no key>";
    char value[1024] = {0};
    // One byte less than the buffer, so the zero-filled last byte still ends the string when the
    // stored value lacks its own terminator.
    DWORD size = sizeof(value) - 1;
    DWORD type = 0;
    LONG result = RegQueryValueExA(opened, name, NULL, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS && type == REG_SZ ? value : "<no value>";
}

// Returns the DLL registered for an in-process class: the default value of
// CLSID\{...}\InprocServer32 under HKEY_CLASSES_ROOT, with the id formatted by StringFromCLSID. A
// class that is not registered gives "<no key>", which the portable test relies on.
std::string ClassServer(const CLSID& clsid)
{
    LPOLESTR wide = NULL;
    StringFromCLSID(clsid, &wide);
    char text[64] = {0};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), NULL, NULL);
    CoTaskMemFree(wide);
    return RegString(HKEY_CLASSES_ROOT, std::string("CLSID\\") + text + "\\InprocServer32", NULL);
}

// Result of ReadShortcut; read stays false when the link could not be opened, and the strings are
// then empty.
struct Shortcut
{
    bool read = false;
    std::string target, arguments, workingDir;
};

// Loads a .lnk file through the shell's link object and copies its target, arguments and working
// folder. COM must already be initialised on the calling thread, hence the ComScope in each
// caller.
Shortcut ReadShortcut(const std::string& path)
{
    Shortcut shortcut;
    IShellLinkA* link = NULL;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return shortcut;
    IPersistFile* file = NULL;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
    {
        wchar_t widePath[MAX_PATH] = {0};
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
        if (SUCCEEDED(file->Load(widePath, STGM_READ)))
        {
            char text[MAX_PATH] = {0};
            link->GetPath(text, sizeof(text), NULL, 0);
            shortcut.target = text;
            // Cleared between the getters so one that fails and writes nothing does not leave the
            // previous field's text behind.
            memset(text, 0, sizeof(text));
            link->GetArguments(text, sizeof(text));
            shortcut.arguments = text;
            memset(text, 0, sizeof(text));
            link->GetWorkingDirectory(text, sizeof(text));
            shortcut.workingDir = text;
            shortcut.read = true;
        }
        file->Release();
    }
    link->Release();
    return shortcut;
}

// The all-users Programs folder of the Start menu plus the program's own subfolder, where the
// installer's shortcuts are looked for.
std::string MenuFolder()
{
    char programs[MAX_PATH] = {0};
    SHGetFolderPathA(NULL, CSIDL_COMMON_PROGRAMS, NULL, SHGFP_TYPE_CURRENT, programs);
    return std::string(programs) + "\\Sentrova";
}

// Initialises COM on this thread for the scope and uninitialises it at its end.
class ComScope
{
public:
    ComScope() { CoInitialize(NULL); }
    ~ComScope() { CoUninitialize(); }
};

// The running program's main window and the controls of a run.
struct ProgramWindow
{
    // Filled by Find: frame is the top-level window, nav its child with id 0xE900, and the rest
    // are controls below nav. All stay NULL until a window is found.
    HWND frame = NULL, nav = NULL, list = NULL, start = NULL, status = NULL, more = NULL;

    // EnumWindows callback: skips windows of other processes, hidden ones and any without a child
    // of id 0xE900. The first that passes becomes frame, and returning FALSE ends the enumeration.
    static BOOL CALLBACK Match(HWND window, LPARAM lParam)
    {
        ProgramWindow* self = reinterpret_cast<ProgramWindow*>(lParam);
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (processId != self->processId || !IsWindowVisible(window) || !GetDlgItem(window, 0xE900))
            return TRUE;
        self->frame = window;
        return FALSE;
    }

    // Returns the visible child at a point in the parent's client coordinates;
    // ChildWindowFromPointEx gives the parent itself when no child is there, and that is turned
    // into NULL.
    static HWND ChildAt(HWND parent, int x, int y)
    {
        POINT point = {x, y};
        HWND child = ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE);
        return child == parent ? NULL : child;
    }

    // Polls every 50 ms until a matching window appears. The wait on the process handle serves as
    // the pause and also ends the search at once if the program exits. processId must be set
    // first, since Match compares against it.
    bool Find(HANDLE process)
    {
        DWORD began = GetTickCount();
        while (!frame)
        {
            if (GetTickCount() - began > kStartTimeoutMs || WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
                return false;
            EnumWindows(Match, reinterpret_cast<LPARAM>(this));
        }
        nav = GetDlgItem(frame, 0xE900);
        HWND panel = GetDlgItem(nav, 3843);
        list = GetDlgItem(nav, 7936);
        more = GetDlgItem(nav, 6);
        start = panel ? GetDlgItem(panel, 24577) : NULL;
        // status is not looked up by id: it is whichever visible child lies at (25, 195) in the
        // panel, so moving that control breaks the search.
        status = panel ? ChildAt(panel, 25, 195) : NULL;
        // True only when all four controls were found; a missing nav or panel shows up here as
        // NULL controls below it.
        return list && start && status && more;
    }

    // The status control's text, cut to 255 characters and compared literally with "Scan
    // Finished".
    std::string Status() const
    {
        char text[256] = {0};
        GetWindowTextA(status, text, sizeof(text));
        return text;
    }

    // Only "Process && Service": a short run that still asks the reference component. TRUE when
    // it finished and the controls were given back.
    bool ScanProcessesOnly() const;

    // The process the window must belong to; set by the caller before Find.
    DWORD processId = 0;
};

// Posts a press and a release at (10, 10) in the control's client area. Because both are posted,
// this returns at once, and the program handles them later on its own thread.
void Click(HWND control)
{
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
}

bool ProgramWindow::ScanProcessesOnly() const
{
    // Clicks each category row but the first, at x 20 and the middle of row i. Rows are 18 pixels
    // high below a 5-pixel offset, so row 1 is hit at y 32 and row 2 at y 50.
    for (int i = 1; i < CATEGORY_COUNT; ++i)
        Click(ChildAt(list, 20, 5 + 18 * i + 9));
    Click(start);
    DWORD began = GetTickCount();
    while (Status() != "Scan Finished" && GetTickCount() - began < kScanTimeoutMs)
        Sleep(50);
    // The "More ..." button is the worker's last change.
    while (!IsWindowEnabled(more) && GetTickCount() - began < kScanTimeoutMs)
        Sleep(50);
    // Checked again, because both loops also end when the timeout runs out.
    return Status() == "Scan Finished" && IsWindowEnabled(more);
}

// Finds a control by id anywhere below a window: EnumChildWindows visits descendants at every
// depth, and the first match stops it.
struct FindById
{
    int id;
    HWND found;
    static BOOL CALLBACK Visit(HWND window, LPARAM lParam)
    {
        FindById* self = reinterpret_cast<FindById*>(lParam);
        if (GetDlgCtrlID(window) != self->id)
            return TRUE;
        self->found = window;
        return FALSE;
    }
};

// The installed program, started as its shortcut starts it: in the shortcut's working folder.
class ProgramFromShortcut : public testing::Test
{
protected:
    // Starts the program as its Start-menu shortcut would: the quoted target with no arguments, in
    // the shortcut's working folder. The ASSERTs here only leave this method, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE.
    void StartAndScan()
    {
        ComScope com;
        Shortcut shortcut = ReadShortcut(MenuFolder() + "\\Sentrova.lnk");
        ASSERT_TRUE(shortcut.read);
        std::string commandLine = "\"" + shortcut.target + "\"";
        m_process = testutil::StartProcess(commandLine, shortcut.workingDir.c_str(), &m_window.processId);
        ASSERT_TRUE(m_process != NULL) << commandLine;
        // Created before the window is searched for, so message boxes raised during start-up are
        // answered and can be listed if the window never appears.
        m_answerer = new testutil::MessageBoxAnswerer(m_window.processId);
        ASSERT_TRUE(m_window.Find(m_process)) << BoxesText();
        ASSERT_TRUE(m_window.ScanProcessesOnly()) << m_window.Status();
    }

    // Presses "Online Update" on the Help & Update panel of the more-functions layout.
    void PressOnlineUpdate()
    {
        Click(m_window.more);
        FindById search = {kHelpUpdateButton, NULL};
        DWORD began = GetTickCount();
        // The button only exists once the click has been handled, so it is polled for, up to
        // kStartTimeoutMs.
        while (!search.found && GetTickCount() - began < kStartTimeoutMs)
        {
            Sleep(50);
            EnumChildWindows(m_window.frame, FindById::Visit, reinterpret_cast<LPARAM>(&search));
        }
        ASSERT_TRUE(search.found != NULL);
        Click(search.found);
    }

    // Waits until at least count boxes were answered or kStartTimeoutMs has passed, then returns
    // every box recorded so far; the caller checks how many there are.
    std::vector<testutil::AnsweredBox> WaitForBoxes(size_t count)
    {
        DWORD began = GetTickCount();
        while (m_answerer->Boxes().size() < count && GetTickCount() - began < kStartTimeoutMs)
            Sleep(50);
        return m_answerer->Boxes();
    }

    // One "caption: text" line per answered box, empty when there were none; failure messages show
    // it, and a clean run expects it to be empty.
    std::string BoxesText()
    {
        std::string text;
        for (const testutil::AnsweredBox& box : m_answerer->Boxes())
            text += box.caption + ": " + box.text + "\n";
        return text;
    }

    // Asks the program to close and gives it kStartTimeoutMs; a program that does not end is
    // recorded as a failure and killed with exit code 99. The answerer is deleted last, so boxes
    // raised while closing are still answered; deleting a NULL answerer is harmless when
    // StartAndScan stopped early.
    void TearDown() override
    {
        if (m_window.frame)
            PostMessageA(m_window.frame, WM_CLOSE, 0, 0);
        if (m_process)
        {
            if (WaitForSingleObject(m_process, kStartTimeoutMs) != WAIT_OBJECT_0)
            {
                ADD_FAILURE() << "the program did not end when closed";
                TerminateProcess(m_process, 99);
            }
            CloseHandle(m_process);
        }
        delete m_answerer;
    }

    // Handle returned by StartProcess; owned here and closed in TearDown.
    HANDLE m_process = NULL;
    ProgramWindow m_window;
    testutil::MessageBoxAnswerer* m_answerer = NULL;
};
}

// For each COM class, checks three things: the registered DLL must be the installed file, the
// class must be creatable in-process, and the DLL then loaded into this process must be that same
// file.
TEST(Installed, ComponentsAreRegisteredWhereTheyWereInstalled)
{
    ComScope com;
    struct
    {
        const CLSID* clsid;
        const IID* iid;
        const char* file;
    } const servers[] = {
        {&CLSID_SentrovaReference, &IID_IReference, "sentrova.dll"},
        {&CLSID_CustomizedCleaner, &IID_ICustomizedCleaner, "CustomizedCleaner.dll"},
    };
    for (const auto& server : servers)
    {
        std::string expected = InstallDir() + "\\" + server.file;
        EXPECT_EQ(Lower(expected), Lower(ClassServer(*server.clsid))) << server.file;
        IUnknown* object = NULL;
        EXPECT_EQ(S_OK, CoCreateInstance(*server.clsid, NULL, CLSCTX_INPROC_SERVER, *server.iid,
                                         reinterpret_cast<void**>(&object)))
            << server.file;
        char loaded[MAX_PATH] = {0};
        // Looks the module up by its base name. If creation failed and nothing of that name is
        // loaded, GetModuleHandleA gives NULL and the path read is this test's own executable, so
        // the comparison fails as well.
        GetModuleFileNameA(GetModuleHandleA(server.file), loaded, sizeof(loaded));
        // LongPath on both sides, so an 8.3 form from either source still matches.
        EXPECT_EQ(LongPath(expected), LongPath(loaded)) << "COM loaded " << server.file << " from elsewhere";
        if (object)
            object->Release();
    }
}

TEST(Installed, ShortcutsStartInTheInstallFolder)
{
    ComScope com;
    const std::string dir = InstallDir();
    struct
    {
        const char* name;
        std::string target;
    } const shortcuts[] = {
        {"Sentrova.lnk", dir + "\\Sentrova.exe"},
        {"Sentrova Help.lnk", dir + "\\sentrova.chm"},
        {"Uninstall Sentrova.lnk", dir + "\\uninstall.exe"},
    };
    for (const auto& expected : shortcuts)
    {
        Shortcut shortcut = ReadShortcut(MenuFolder() + "\\" + expected.name);
        // Stops the test at the first shortcut that cannot be read, since its fields would be
        // empty.
        ASSERT_TRUE(shortcut.read) << expected.name;
        EXPECT_EQ(LongPath(expected.target), LongPath(shortcut.target)) << expected.name;
        // The target must also exist on disk, not only be named.
        EXPECT_TRUE(testutil::FileExists(shortcut.target)) << shortcut.target;
        EXPECT_EQ(LongPath(dir), LongPath(shortcut.workingDir)) << expected.name;
        EXPECT_EQ("", shortcut.arguments) << expected.name;
    }
}

TEST(Installed, UninstallEntryNamesVersionPublisherAndUninstaller)
{
    const std::string dir = InstallDir();
    EXPECT_EQ(Env("SENTROVA_EXPECT_VERSION"), RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion"));
    EXPECT_EQ("Sentrova", RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "Publisher"));
    // DisplayName only has to start with the name: find returns 0 just for a match at the start
    // and npos when the name is absent.
    EXPECT_EQ(0u, RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName").find("Sentrova"));
    EXPECT_EQ(Lower(dir), Lower(RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation")));
    // The uninstaller path is quoted so a folder with spaces stays whole; the quiet form adds the
    // /S switch.
    EXPECT_EQ(Lower("\"" + dir + "\\uninstall.exe\""),
              Lower(RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString")));
    EXPECT_EQ(Lower("\"" + dir + "\\uninstall.exe\" /S"),
              Lower(RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "QuietUninstallString")));
    // DisplayIcon names the executable and, after the comma, icon index 0.
    EXPECT_EQ(Lower(dir + "\\Sentrova.exe,0"), Lower(RegString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayIcon")));
    EXPECT_TRUE(testutil::FileExists(dir + "\\uninstall.exe"));
}

// The working files land where the program may write: the install folder, or the user's
// application data folder when the install folder is read-only for this user.
TEST_F(ProgramFromShortcut, StartsAndScansKeepingItsFilesInTheWorkingFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartAndScan());
    const std::string working = Env("SENTROVA_WORKING_DIR");
    EXPECT_TRUE(testutil::FileExists(working + "\\overall.log")) << working;
    EXPECT_TRUE(testutil::FileExists(working + "\\process.tmp")) << working;
    EXPECT_NE(std::string::npos, testutil::ReadFileBytes(working + "\\overall.log").find("Sentrova"));
    // When the files go to the per-user folder, none may also be written into the install folder.
    if (Lower(working) != Lower(InstallDir()))
    {
        EXPECT_FALSE(testutil::FileExists(InstallDir() + "\\overall.log"));
    }
    // No message box of any kind may be raised during start-up or the scan.
    EXPECT_EQ("", BoxesText());
}

// Where the program cannot replace the library that COM loads, an online update would be
// downloaded for nothing: it is refused up front with the reason, and a pending library left in
// the per-user folder is not swapped in there at start-up.
TEST_F(ProgramFromShortcut, ReadOnlyInstallRefusesTheOnlineUpdate)
{
    const std::string working = Env("SENTROVA_WORKING_DIR");
    // Only meaningful when the script set a working folder apart from the install folder;
    // otherwise the test stops here as a failure.
    ASSERT_NE(Lower(working), Lower(InstallDir())) << "only for a read-only install folder";
    // Plants a pending library before start-up, to check that start-up leaves it alone and does
    // not put it in place as the library in the working folder.
    testutil::WriteFileBytes(working + "\\~update.dll", "pending library");
    ASSERT_NO_FATAL_FAILURE(StartAndScan());
    EXPECT_TRUE(testutil::FileExists(working + "\\~update.dll")) << "start-up took up the pending library";
    EXPECT_FALSE(testutil::FileExists(working + "\\sentrova.dll"));

    ASSERT_NO_FATAL_FAILURE(PressOnlineUpdate());
    std::vector<testutil::AnsweredBox> boxes = WaitForBoxes(1);
    // Exactly one box must be raised: the refusal, captioned "Update", whose text names the
    // install folder and the reason.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Update", boxes[0].caption);
    EXPECT_NE(std::string::npos, boxes[0].text.find(InstallDir())) << boxes[0].text;
    EXPECT_NE(std::string::npos, boxes[0].text.find("cannot change")) << boxes[0].text;
    DeleteFileA((working + "\\~update.dll").c_str());
}

// The zip's copy, unpacked and started in its folder with nothing registered.
TEST(Portable, RunsUnregisteredFromItsFolder)
{
    ComScope com;
    // Nothing may be registered: both class keys must be missing entirely, not just empty.
    EXPECT_EQ("<no key>", ClassServer(CLSID_SentrovaReference));
    EXPECT_EQ("<no key>", ClassServer(CLSID_CustomizedCleaner));
    const std::string dir = InstallDir();
    DWORD processId = 0;
    HANDLE process = testutil::StartProcess("\"" + dir + "\\Sentrova.exe\"", dir.c_str(), &processId);
    ASSERT_TRUE(process != NULL);
    testutil::MessageBoxAnswerer answerer(processId);
    ProgramWindow window;
    window.processId = processId;
    bool found = window.Find(process);
    // The boxes are collected whether or not the window was found, so a failure can show what the
    // program said.
    std::string boxes;
    for (const testutil::AnsweredBox& box : answerer.Boxes())
        boxes += box.caption + ": " + box.text + "\n";
    EXPECT_TRUE(found) << boxes;
    // Without the window there are no controls to drive, so the scan is skipped and only the
    // process is ended.
    if (found)
    {
        EXPECT_TRUE(window.ScanProcessesOnly()) << window.Status();
        // Unregistered and unpacked, the program keeps its working files in its own folder.
        EXPECT_TRUE(testutil::FileExists(dir + "\\overall.log"));
        EXPECT_TRUE(testutil::FileExists(dir + "\\process.tmp"));
        PostMessageA(window.frame, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process, kStartTimeoutMs) != WAIT_OBJECT_0)
        TerminateProcess(process, 99);
    CloseHandle(process);
}

namespace
{
// Answers the uninstaller's pages as a user clicking through them: the default button (id 1:
// Uninstall, then Close) of its window, and `answer` to its question. Records the question.
struct UninstallerDriver
{
    DWORD processId;
    // Id of the control clicked on the question box; the test passes IDYES.
    int answer;
    std::vector<std::string> questions;
    // Boxes already answered. Polls repeat every 200 ms while a posted click is still pending, so
    // without this list one box would be recorded again.
    std::vector<HWND> answered;

    // Called for each top-level window and always returns TRUE, so every window of the uninstaller
    // is handled on each poll.
    static BOOL CALLBACK Visit(HWND window, LPARAM lParam)
    {
        UninstallerDriver* self = reinterpret_cast<UninstallerDriver*>(lParam);
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (processId != self->processId || !IsWindowVisible(window))
            return TRUE;
        HWND yes = GetDlgItem(window, IDYES);
        // A window with a Yes button and a control of id 0xFFFF is taken as the question box, and
        // the text of that control is recorded as the question.
        if (yes && GetDlgItem(window, 0xFFFF))
        {
            for (HWND seen : self->answered)
                if (seen == window)
                    return TRUE;
            char text[2048] = {0};
            GetDlgItemTextA(window, 0xFFFF, text, sizeof(text));
            self->questions.push_back(text);
            self->answered.push_back(window);
            PostMessageA(GetDlgItem(window, self->answer), BM_CLICK, 0, 0);
            return TRUE;
        }
        // Any other visible window of the process has its control 1 clicked when that control is
        // enabled and shown; a page whose button is still disabled is tried again on the next
        // poll.
        HWND next = GetDlgItem(window, 1);
        if (next && IsWindowEnabled(next) && IsWindowVisible(next))
            PostMessageA(next, BM_CLICK, 0, 0);
        return TRUE;
    }
};
}

// Run in the install folder with "_?=" so the uninstaller does not copy itself away: it then
// leaves itself and its folder, which the silent cycle checks instead.
TEST(Uninstaller, AnsweredYesDeletesTheBackupsAndLogsButNotTheUsersOwnFiles)
{
    const std::string dir = InstallDir();
    const std::string perUser = Env("SENTROVA_WORKING_DIR");
    DWORD processId = 0;
    // With _?= the process started is the one that uninstalls, so waiting on its handle waits for
    // the whole uninstall.
    HANDLE process = testutil::StartProcess("\"" + dir + "\\uninstall.exe\" _?=" + dir, dir.c_str(), &processId);
    ASSERT_TRUE(process != NULL);
    UninstallerDriver driver = {processId, IDYES, {}, {}};
    DWORD began = GetTickCount();
    // Polls the windows every 200 ms until the uninstaller ends or 60 s pass.
    while (WaitForSingleObject(process, 200) == WAIT_TIMEOUT && GetTickCount() - began < 60000)
        EnumWindows(UninstallerDriver::Visit, reinterpret_cast<LPARAM>(&driver));
    // Whether it ended is settled, and a stuck uninstaller killed and its handle closed, before
    // the ASSERT can end the test.
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process, 99);
    CloseHandle(process);
    ASSERT_TRUE(ended) << "the uninstaller's pages were not answered";

    // Exactly one question must be asked: the one about backups and logs, naming the per-user
    // folder.
    ASSERT_EQ(1u, driver.questions.size());
    EXPECT_NE(std::string::npos, driver.questions[0].find("backups and logs")) << driver.questions[0];
    EXPECT_NE(std::string::npos, driver.questions[0].find(perUser)) << driver.questions[0];
    // Files the program and its scans leave behind; after Yes they must be gone from both folders.
    const char* const gone[] = {"overall.log", "process.tmp", "UserInfo.txt", "backup\\2024-3-5-14-7-9.svb"};
    for (const std::string& folder : {dir, perUser})
    {
        for (const char* file : gone)
            EXPECT_FALSE(testutil::FileExists(folder + "\\" + file)) << folder << "\\" << file;
    }
    EXPECT_FALSE(testutil::FileExists(perUser)) << "the emptied per-user folder stays";
    // A file the user put into the backup folder is kept, and so is the folder holding it.
    EXPECT_TRUE(testutil::FileExists(dir + "\\backup\\mine.txt"));
    // The program's own files are removed even though the uninstaller itself stays in the folder.
    EXPECT_FALSE(testutil::FileExists(dir + "\\Sentrova.exe"));
    EXPECT_FALSE(testutil::FileExists(dir + "\\sentrova.dll"));
}
