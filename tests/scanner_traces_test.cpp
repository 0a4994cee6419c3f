// The developer traces the registry and extension scanners leave where they give up without a word
// to the user. The traces go through OutputDebugStringA, which raises DBG_PRINTEXCEPTION_C; a
// vectored handler sees it before anyone else and lets it go on.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/scanner.h"
#include "scan/activex_scanner.h"
#include "scan/autorun_scanner.h"
#include "scan/bho_scanner.h"
#include "scan/fileassoc_scanner.h"
#include "scan/iepage_scanner.h"
#include "scan/ierestriction_scanner.h"
#include "scan/keylogger_scanner.h"
#include "scan/searchhook_scanner.h"
#include "scan/toolbarbutton_scanner.h"
#include "scan/urlprefix_scanner.h"
#include "tests/testutil.h"

namespace
{
// Collects the debug output of this process while it lives.
class ScopedDebugOutput
{
public:
    ScopedDebugOutput() : m_handler(AddVectoredExceptionHandler(1, Catch)) { s_lines.clear(); }
    ~ScopedDebugOutput() { RemoveVectoredExceptionHandler(m_handler); }
    ScopedDebugOutput(const ScopedDebugOutput&) = delete;
    ScopedDebugOutput& operator=(const ScopedDebugOutput&) = delete;

    bool Holds(const std::string& text) const
    {
        for (const std::string& line : s_lines)
        {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& line : s_lines)
            all += line;
        return all;
    }

private:
    static LONG CALLBACK Catch(EXCEPTION_POINTERS* info)
    {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2)
            s_lines.push_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static std::vector<std::string> s_lines;
    void* m_handler;
};

std::vector<std::string> ScopedDebugOutput::s_lines;

struct TracedScanner
{
    ScanFunction scan;
    const char* resultFile;
};

const TracedScanner kScanners[] = {
    {ScanAutoRun, "autorun.tmp"},
    {ScanIERestrictions, "ierestriction.tmp"},
    {ScanIEPages, "iepage.tmp"},
    {ScanUrlPrefixes, "ieurlprefix.tmp"},
    {ScanUrlSearchHooks, "ieurlsearchhook.tmp"},
    {ScanBhoAndToolbars, "iebhotoolbar.tmp"},
    {ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp"},
    {ScanActiveX, "activex.tmp"},
    {ScanKeyboardLoggers, "keylogger.tmp"},
    {ScanFileAssociations, "fa.tmp"},
};
}

TEST(ScannerTraces, ResultFileThatCannotBeCreatedIsTracedNotShown)
{
    for (const TracedScanner& s : kScanners)
    {
        SCOPED_TRACE(s.resultFile);
        testutil::ScopedWorkDir work;
        ASSERT_TRUE(CreateDirectoryA(s.resultFile, NULL));   // a folder of that name blocks the file
        ScopedDebugOutput output;

        testutil::ScannerOutput out = testutil::RunScanner(s.scan, s.resultFile);

        EXPECT_EQ("", out.log);
        EXPECT_TRUE(output.Holds(std::string(s.resultFile) + " not created")) << output.All();
    }
}

// Keys that are missing in a fresh prefix: the scan goes on without them, and says so to developers.
TEST(ScannerTraces, KeyThatCannotBeOpenedIsTracedNotShown)
{
    HKEY probe;
    ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelperObjectsKey, 0, KEY_READ, &probe));
    testutil::ScopedWorkDir work;
    ScopedDebugOutput output;

    testutil::ScannerOutput out = testutil::RunScanner(ScanBhoAndToolbars, "iebhotoolbar.tmp");

    EXPECT_TRUE(out.resultExists);
    EXPECT_TRUE(output.Holds(std::string("HKLM\\") + kHelperObjectsKey + " not opened")) << output.All();
}
