/*
 * Tests the keyboard-logger scan and two of its helpers. A scan puts up a prompt and walks this
 * process's modules before and after it is answered. A DLL that appears in between, such as the
 * hook library brought in on Enter, is reported as inserted; DLLs named by the reference component
 * are reported with the verdict for their flag. Results and log come back through RunScanner in a
 * fresh work folder per test, and the module list kept between the walks must be gone afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "scan/keylogger_scanner.h"
#include "tests/ext_page_util.h"
#include "tests/ext_testutil.h"
#include "tests/testutil.h"

namespace
{
using exttest::Banner;
using testutil::RunScanner;
using testutil::ScannerOutput;

// The log starts with Banner of this heading even when nothing is found.
const char kBanner[] = "Keyboard Logger && Suspicious Dll";
// Bounds the wait for the prompt to appear, and then the wait for the scan to end after Enter.
const DWORD kPromptTimeoutMs = 15000;

std::string HookLibrary()
{
    return testutil::BinDir() + "\\ext_hook.dll";
}

// A copy of the hook library under a name no earlier test loaded, so that loading it is new.
std::string CopyHookLibrary(const std::string& folder, const char* baseName)
{
    // Counter shared by every call in this test program, so each copy gets a new number. The first
    // call with "hooks" and "ext_hook_copy" gives hooks\ext_hook_copy1.dll as a full path; an
    // existing file is overwritten.
    static int copies = 0;
    CreateDirectoryA(folder.c_str(), NULL);
    std::string path = exttest::FullPath(folder + "\\" + baseName + std::to_string(++copies) + ".dll");
    CopyFileA(HookLibrary().c_str(), path.c_str(), FALSE);
    return path;
}

// Unloads a library the system loaded into this process for a hook, so its folder can go.
void UnloadLibrary(const std::string& path)
{
    // A module's load count can be above one, so FreeLibrary is repeated until no module of that
    // path is left; a failing FreeLibrary ends the loop rather than spinning.
    for (HMODULE module; (module = GetModuleHandleA(path.c_str())) != NULL;)
    {
        if (!FreeLibrary(module))
            break;
    }
}

int FileSize(const std::string& path)
{
    return static_cast<int>(testutil::ReadFileBytes(path).size());
}

std::string ResultLine(int kind, const std::string& path)
{
    // The result line for one module: kind, path, version and size joined by '='. The version is
    // the hook library's, as the version test below shows.
    return std::to_string(kind) + "=" + path + "=1.2.3.4=" + std::to_string(FileSize(path)) + "\r\n";
}

std::string LogBlock(const std::string& path, const char* verdict)
{
    // With a NULL verdict the block ends after the size line, with no verdict line and no blank
    // line.
    std::string block = "DLL Path        :" + path + "\r\n" + "Version         :1.2.3.4\r\n" +
                        "Size            :" + std::to_string(FileSize(path)) + "\r\n";
    if (verdict)
        block += std::string("Keyboard Logger :") + verdict + "\r\n\r\n";
    return block;
}

// Runs the scan on a thread of its own, as the scan driver's worker does.
class ScanThread
{
public:
    // m_output is declared before m_thread, so it is constructed before the thread that writes it
    // starts.
    ScanThread() : m_thread(CreateThread(NULL, 0, Run, this, 0, NULL)) {}
    // Only closes the handle; the thread must already have been waited for, which the tests do
    // even when Enter fails.
    ~ScanThread() { CloseHandle(m_thread); }
    bool WaitForEnd(DWORD timeoutMs) { return WaitForSingleObject(m_thread, timeoutMs) == WAIT_OBJECT_0; }
    const ScannerOutput& Output() const { return m_output; }

private:
    static DWORD WINAPI Run(void* self)
    {
        // Joins the multithreaded apartment for the scan, and leaves it only if joining succeeded.
        HRESULT com = CoInitializeEx(NULL, COINIT_MULTITHREADED);
        static_cast<ScanThread*>(self)->m_output = RunScanner(ScanKeyboardLoggers, "keylogger.tmp");
        if (SUCCEEDED(com))
            CoUninitialize();
        return 0;
    }

    ScannerOutput m_output;
    HANDLE m_thread;
};

struct PromptSearch
{
    HWND found;
};

// Matches a visible top-level window of this process whose caption is exactly the prompt's;
// returning FALSE stops the enumeration at the first match.
BOOL CALLBACK FindPromptWindow(HWND window, LPARAM context)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char caption[128] = {0};
    GetWindowTextA(window, caption, sizeof(caption));
    if (processId == GetCurrentProcessId() && IsWindowVisible(window) && strcmp(caption, kKeystrokePromptCaption) == 0)
    {
        reinterpret_cast<PromptSearch*>(context)->found = window;
        return FALSE;
    }
    return TRUE;
}

// Polls every 20 ms and gives NULL when no prompt appeared within timeoutMs.
HWND WaitForPrompt(DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs)
    {
        PromptSearch search = {NULL};
        EnumWindows(FindPromptWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(20);
    }
    return NULL;
}

class KeyloggerScanner : public ::testing::Test
{
protected:
    // Each test runs in a work folder of its own, so files such as ModuleList.tmp do not carry
    // over from one test to the next.
    testutil::ScopedWorkDir m_dir;
};

// The real keystroke: a hook set by another process loads its DLL into this process when Enter
// reaches the prompt, between the two module walks.
TEST_F(KeyloggerScanner, DllLoadedByTheKeystrokeIsReportedAsInserted)
{
    const struct
    {
        const char* name;
        const char* folder;
    } cases[] = {
        {"plain folder", "hooks"},
        // The extension is the file name's: a "." in a folder name does not hide the DLL.
        {"folder with dots in its name", "ext.hooks.1.0"},
    };
    testutil::ScopedReference reference;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string library = CopyHookLibrary(c.folder, "ext_hook_copy");
        ScannerOutput out;
        {
            // The hook lasts only for this scope: it is removed and the output copied before the
            // checks run.
            extpage::Hooker hooker(library);
            ASSERT_TRUE(hooker.Hooked());
            ScanThread scan;
            HWND prompt = WaitForPrompt(kPromptTimeoutMs);
            ASSERT_TRUE(prompt != NULL);
            char text[512] = {0};
            GetDlgItemTextA(prompt, 0xFFFF, text, sizeof(text));
            EXPECT_STREQ(kKeystrokePromptText, text);
            extpage::PressKey(prompt, VK_RETURN);   // as the user would, with the prompt in front
            // If Enter did not end the scan, the prompt is closed directly and the thread waited
            // for without limit, so ScanThread's destructor does not close the handle of a running
            // thread.
            if (!scan.WaitForEnd(kPromptTimeoutMs))
            {
                PostMessageA(prompt, WM_COMMAND, IDOK, 0);   // never leave the run hanging
                scan.WaitForEnd(INFINITE);
                ADD_FAILURE() << "Enter did not close the prompt";
            }
            out = scan.Output();
        }

        // Kind 1 with the "Inserted After" verdict marks a DLL loaded between the walks, and the
        // module list kept between them must be removed at the end.
        EXPECT_EQ(1, out.found);
        EXPECT_EQ(ResultLine(1, library), out.result);
        EXPECT_EQ(Banner(kBanner) + LogBlock(library, "Yes -- Inserted After key stroken"), out.log);
        EXPECT_FALSE(testutil::FileExists("ModuleList.tmp"));
        // The hook loaded the copy into this process, so it is unloaded before the next case.
        UnloadLibrary(library);
    }
}

// Nothing loaded between the walks and nothing named by the component: nothing to report, and
// the program's own executable is never examined.
TEST_F(KeyloggerScanner, NothingNewAndNothingNamedGivesAnEmptyResult)
{
    char exe[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, exe, sizeof(exe));
    // Names this executable both outright and through the *.exe pattern; neither may lead to a
    // report.
    testutil::ScopedReference reference({std::string("module | ") + exe + " | 2 | Test", "module | *.exe | 2 | Test"});
    ASSERT_TRUE(reference.Get() != NULL);
    // Answers the prompt, which must be the only box raised.
    testutil::MessageBoxAnswerer answerer;

    ScannerOutput out = RunScanner(ScanKeyboardLoggers, "keylogger.tmp");

    EXPECT_EQ(0, out.found);
    EXPECT_TRUE(out.resultExists);
    EXPECT_EQ("", out.result);
    EXPECT_EQ(Banner(kBanner), out.log);
    EXPECT_FALSE(testutil::FileExists("ModuleList.tmp"));
    std::vector<testutil::AnsweredBox> boxes = answerer.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(kKeystrokePromptCaption, boxes[0].caption);
    EXPECT_EQ(kKeystrokePromptText, boxes[0].text);
}

// A DLL present before the keystroke is reported when the component names it.
TEST_F(KeyloggerScanner, DllsTheComponentNamesAreReportedWithTheirVerdict)
{
    const struct
    {
        int flag;
        const char* verdictLine;   // NULL: the block has no verdict line
    } cases[] = {
        {2, "Yes -- Inserted before key stroken"},
        {3, "Unknown"},
        {5, NULL},
    };
    std::string library = CopyHookLibrary("named", "ext_kl_named");
    std::string fileName = library.substr(library.rfind('\\') + 1);
    // Loaded once before all cases, so the copy is present in both walks and only the component's
    // naming can bring it into the report.
    HMODULE loaded = LoadLibraryA(library.c_str());
    ASSERT_TRUE(loaded != NULL);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flag);
        // The flag in the reference line becomes the kind in the result line: 2 gives "Inserted
        // before", 3 gives "Unknown", and 5 gives a block without a verdict line.
        testutil::ScopedReference reference({"module | " + fileName + " | " + std::to_string(c.flag) + " | Test"});
        ASSERT_TRUE(reference.Get() != NULL);
        testutil::MessageBoxAnswerer answerer;

        ScannerOutput out = RunScanner(ScanKeyboardLoggers, "keylogger.tmp");

        EXPECT_EQ(1, out.found);
        EXPECT_EQ(ResultLine(c.flag, library), out.result);
        EXPECT_EQ(Banner(kBanner) + LogBlock(library, c.verdictLine), out.log);
    }
    FreeLibrary(loaded);
}

TEST_F(KeyloggerScanner, ModuleListThatCannotBeCreatedEndsTheScanBeforeThePrompt)
{
    // A folder under the module list's name keeps the scan from creating that file. The scan must
    // then end with an empty result and only the heading in its log, without showing the prompt.
    CreateDirectoryA("ModuleList.tmp", NULL);
    testutil::MessageBoxAnswerer answerer;

    ScannerOutput out = RunScanner(ScanKeyboardLoggers, "keylogger.tmp");

    EXPECT_EQ(0, out.found);
    EXPECT_TRUE(out.resultExists);
    EXPECT_EQ("", out.result);
    EXPECT_EQ(Banner(kBanner), out.log);
    EXPECT_TRUE(answerer.Boxes().empty());
}

TEST_F(KeyloggerScanner, ModuleListLookupComparesWholeLinesWithoutCase)
{
    // Lines are compared whole and without case: a prefix or a longer name counts as new, and a
    // list that cannot be read counts everything as present before.
    testutil::WriteFileBytes("list.tmp", "C:\\Windows\\system32\\kernel32.dll\r\nC:\\App\\hook.dll\r\n");
    EXPECT_FALSE(IsNewModule("list.tmp", "c:\\app\\HOOK.DLL"));
    EXPECT_FALSE(IsNewModule("list.tmp", "C:\\Windows\\system32\\kernel32.dll"));
    EXPECT_TRUE(IsNewModule("list.tmp", "C:\\App\\hook"));
    EXPECT_TRUE(IsNewModule("list.tmp", "C:\\App\\hook.dll2"));
    EXPECT_FALSE(IsNewModule("missing.tmp", "C:\\App\\new.dll"));   // no list: present before
}

TEST_F(KeyloggerScanner, VersionAndSizeOfAFile)
{
    testutil::WriteFileBytes("plain.dll", std::string(1234, 'p'));
    const struct
    {
        std::string path;
        WORD major, minor, build, revision;
        int size;
    } cases[] = {
        {HookLibrary(), 1, 2, 3, 4, FileSize(HookLibrary())},
        {exttest::FullPath("plain.dll"), 0, 0, 0, 0, 1234},
        {exttest::FullPath("missing.dll"), 0, 0, 0, 0, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        FileVersionAndSize info;
        GetFileVersionAndSize(c.path.c_str(), &info);
        EXPECT_EQ(c.major, info.major);
        EXPECT_EQ(c.minor, info.minor);
        EXPECT_EQ(c.build, info.build);
        EXPECT_EQ(c.revision, info.revision);
        EXPECT_EQ(c.size, info.size);
    }
}
}
