// "Help me" on the Help & Update panel of the real program: the system's help viewer opens the
// help file that the build put beside the program.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "tests/testutil.h"
#include "tests/update_fixture.h"

namespace
{
// Polled every 100 ms.
const DWORD kViewerTimeoutMs = 30000;
const char kHelpTitle[] = "Sentrova Help";   // the title in help/sentrova.hhp
const int kHelpMe = 16386;

struct ViewerSearch
{
    DWORD exceptProcess;
    HWND found;
};

BOOL CALLBACK MatchViewer(HWND window, LPARAM lParam)
{
    ViewerSearch* search = reinterpret_cast<ViewerSearch*>(lParam);
    char title[256] = {0};
    GetWindowTextA(window, title, sizeof(title));
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // Windows of the program under test and of the test process itself are skipped, so only
    // another process's window with exactly this title matches; returning FALSE stops EnumWindows
    // at the first match.
    if (processId == search->exceptProcess || processId == GetCurrentProcessId() || strcmp(title, kHelpTitle) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

std::string ProcessName(DWORD processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    std::string name;
    // Walks the whole snapshot; an id not found leaves the name empty.
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    {
        if (entry.th32ProcessID == processId)
            name = entry.szExeFile;
    }
    CloseHandle(snapshot);
    return name;
}

// Ends the viewer the test caused to start: its window is asked to close first.
void CloseViewer(HWND window, DWORD processId)
{
    // The handle is opened before WM_CLOSE is posted so the wait can see the process end; after 5
    // seconds it is terminated, and if OpenProcess failed only the close is posted.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (process && WaitForSingleObject(process, 5000) != WAIT_OBJECT_0)
        TerminateProcess(process, 0);
    if (process)
        CloseHandle(process);
}
}

TEST(HelpViewer, HelpMeOpensTheHelpFileInTheSystemsViewer)
{
    // The help file from the build's output is copied into the scratch working directory made
    // below.
    std::string helpFile = testutil::ReadFileBytes(testutil::BinDir() + "\\sentrova.chm");
    ASSERT_FALSE(helpFile.empty()) << "the build did not put sentrova.chm beside the program";
    testutil::ScopedWorkDir dir;
    testutil::WriteFileBytes("sentrova.chm", helpFile);

    updatetest::Program program("Sentrova.exe");
    ASSERT_TRUE(program.WaitForWindow());
    ASSERT_TRUE(program.PressHelpUpdateLink(kHelpMe));

    ViewerSearch search = {program.Id(), NULL};
    DWORD began = GetTickCount();
    // The title alone could match too early, so the search also rules out the program's own
    // process.
    while (!search.found && GetTickCount() - began < kViewerTimeoutMs)
    {
        Sleep(100);
        EnumWindows(MatchViewer, reinterpret_cast<LPARAM>(&search));
    }
    ASSERT_TRUE(search.found) << "no window titled \"" << kHelpTitle << "\" appeared";
    DWORD viewer = 0;
    GetWindowThreadProcessId(search.found, &viewer);
    // The viewer's executable name must be hh.exe, compared without case.
    EXPECT_EQ(0, lstrcmpiA("hh.exe", ProcessName(viewer).c_str())) << ProcessName(viewer);
    CloseViewer(search.found, viewer);
    EXPECT_EQ(0, program.Close());
}
