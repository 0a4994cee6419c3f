// The developer trace: what a silent exit writes reaches the debug output (seen here as a
// debugger sees it), and tracing does not disturb the caller's last-error value.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/trace.h"
#include "tests/testutil.h"

namespace
{
const DWORD kEventTimeoutMs = 30000;

struct DebuggedRun
{
    std::vector<std::string> strings;   // what the program wrote with OutputDebugString
    int exitCode = -1;                  // -1: it did not end in time
};

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    std::vector<char> text(info.nDebugStringLength + 1u, '\0');
    SIZE_T read = 0;
    ReadProcessMemory(process, info.lpDebugStringData, text.data(), info.nDebugStringLength, &read);
    if (info.fUnicode)
    {
        std::vector<char> ansi(info.nDebugStringLength + 1u, '\0');
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text.data()), -1, ansi.data(),
                            static_cast<int>(ansi.size()) - 1, NULL, NULL);
        return ansi.data();
    }
    return text.data();
}

// Runs a program with this process as its debugger until it ends.
DebuggedRun RunUnderDebugger(const std::string& commandLine)
{
    DebuggedRun run;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, DEBUG_ONLY_THIS_PROCESS, NULL, NULL, &startup,
                        &process))
        return run;
    DEBUG_EVENT event;
    bool ended = false;
    while (!ended && WaitForDebugEvent(&event, kEventTimeoutMs))
    {
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode)
        {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            run.strings.push_back(ReadDebugString(process.hProcess, event.u.DebugString));
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is the debugger's; anything else is the program's own.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            run.exitCode = static_cast<int>(event.u.ExitProcess.dwExitCode);
            ended = true;
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}
}

TEST(DeveloperTrace, KeepsTheCallersLastError)
{
    // Wine's OutputDebugStringA itself changes the last error when no debugger listens.
    const DWORD values[] = {ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_INVALID_WINDOW_HANDLE};
    for (DWORD value : values)
    {
        SetLastError(value);
        SV_TRACE("test: a trace between a failing call and its GetLastError (%lu)", value);
        EXPECT_EQ(value, GetLastError());
    }
}

// A run whose overall log cannot be created goes on without a word to the user; a developer
// watching the debug output sees why.
TEST(DeveloperTrace, SilentExitOfARunReachesTheDebugOutput)
{
    testutil::ScopedWorkDir dir;
    ASSERT_TRUE(CreateDirectoryA("overall.log", NULL));   // the log cannot be a file here
    DebuggedRun run = RunUnderDebugger("\"" + testutil::BinDir() + "\\log_probe.exe\"");
    EXPECT_EQ(1, run.exitCode);
    const std::string expected = "Sentrova: overall log: cannot create overall.log (error 5)\n";
    bool seen = false;
    for (const std::string& text : run.strings)
        seen = seen || text == expected;
    EXPECT_TRUE(seen) << (run.strings.empty() ? std::string("no debug output") : run.strings.back());
    RemoveDirectoryA("overall.log");
}
