// The lengths at which the registry-reading scanners stop taking a name or a value, all in one
// table: text of limit - 1 characters (limit bytes with its terminating zero) is read whole; text
// of limit characters does not fit and comes back empty, is passed over, or - in a walk of a
// key's values - is listed cut to limit bytes. Data is read whatever its registry type.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scanner.h"
#include "scan/activex_scanner.h"
#include "scan/autorun_scanner.h"
#include "scan/bho_scanner.h"
#include "scan/fileassoc_scanner.h"
#include "scan/iepage_scanner.h"
#include "scan/searchhook_scanner.h"
#include "scan/toolbarbutton_scanner.h"
#include "scan/urlprefix_scanner.h"
#include "tests/ext_testutil.h"
#include "tests/testutil.h"

namespace
{
using exttest::ScopedRegKey;
using testutil::ScopedRegValues;

// Registry key paths the rows plant into; the Run and shell service object paths share one prefix,
// so both follow it if it changes.
const std::string kVersion = "Software\\Microsoft\\Windows\\CurrentVersion\\";
const std::string kRun = kVersion + "Run";
const std::string kShellServices = kVersion + "ShellServiceObjectDelayLoad";
const char kMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kDefaultPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix";
const char kPrefixes[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes";
const char kStyles[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Styles";
const char kHooks[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";

// Class ids only this test registers.
const std::string kClass = "{E7A10001-0000-4000-8000-00000000A001}";
// File name of the control the ActiveX rows write into the download folder; their server paths end
// with it and the expected lines name it again.
const std::string kControl = "lim.ocx";

// How a row's scanner treats text of limit characters or more; ExpectedLine turns each case into
// the line to look for, or into "" when the text must be absent.
enum Misfit
{
    EMPTY,     // the field is written empty
    SKIPPED,   // the entry is not written at all
    CUT        // the entry is written with its first limit bytes
};

using testutil::Guards;

// One name or value under test: where it is planted, which scanner reads it, which result file it
// lands in and how that file shows it. Each row's plant adds its own cleanup to the Guards it is
// given.
struct LimitRow
{
    const char* field;
    size_t limit;   // bytes read, terminator included
    Misfit misfit;
    ScanFunction scan;
    // File name handed to RunScanner together with scan to pick up that scanner's output.
    const char* resultFile;
    std::function<std::string(size_t length)> text;                    // a text of that many characters
    // Writes the text where the scanner looks and adds to the guards whatever must be undone after
    // the run; the ActiveX rows also write files into the download folder.
    std::function<void(Guards&, const std::string& text)> plant;
    std::function<std::string(const std::string& shown)> line;        // the result line showing shown
};

std::string Padded(const std::string& head, size_t length, const std::string& tail)
{
    return head + std::string(length - head.size() - tail.size(), 'p') + tail;
}

std::string Sz(const std::string& text)
{
    // Registry string data carrying its terminating zero, so the stored byte count includes it.
    return text + '\0';
}

std::string Lower(std::string text)
{
    // Lowers in place over the whole size; used on both the result and the expectation so the
    // search below ignores case.
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

void SetValue(HKEY root, const std::string& path, const char* name, const std::string& text, DWORD type = REG_SZ)
{
    // ASSERT_EQ in a void helper returns only from the helper; the failure is recorded but the
    // calling lambda carries on.
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(root, path, name, type, Sz(text)));
}

// The class's InprocServer32 key, removed again with the class.
void RegisterServer(Guards& guards, const std::string& classId, const std::string& path, DWORD type = REG_SZ)
{
    std::string key = "CLSID\\" + classId + "\\InprocServer32";
    // The guard names the class key itself, one level above the key the value is written to, and
    // is added before the value is set.
    guards.Add<ScopedRegKey>(HKEY_CLASSES_ROOT, "CLSID\\" + classId);
    SetValue(HKEY_CLASSES_ROOT, key, NULL, path, type);
}

std::vector<LimitRow> Rows(const std::string& folder)
{
    // Generators of texts shaped like the fields they stand in for, each exactly n characters
    // long: a DLL path, a braced class id and a URL; classId(99) is { then 97 'p' then }.
    auto path = [](size_t n) { return Padded("c:\\", n, ".dll"); };
    auto classId = [](size_t n) { return Padded("{", n, "}"); };
    auto url = [](size_t n) { return Padded("http://", n, "/"); };
    // The lambdas that write files capture folder by copy, so the returned rows stay usable after
    // this call returns.
    return {
        // Start-up and browser scanners.
        {"Run value name", 100, SKIPPED, ScanAutoRun, "autorun.tmp", classId,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_CURRENT_USER, kRun);
             // The value name is the text under test; its data is a fixed command so the expected
             // line is found by the name alone.
             SetValue(HKEY_CURRENT_USER, kRun, t.c_str(), "cmd.exe");
         },
         [](const std::string& s) { return "0=CUR=" + s + "=cmd.exe\r\n"; }},
        {"Run command, REG_EXPAND_SZ", 260, CUT, ScanAutoRun, "autorun.tmp", path,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_CURRENT_USER, kRun);
             // Written as REG_EXPAND_SZ to show the data is read whatever its registry type; the
             // expected line holds the text as written.
             SetValue(HKEY_CURRENT_USER, kRun, "Cmd", t, REG_EXPAND_SZ);
         },
         [](const std::string& s) { return "0=CUR=Cmd=" + s + "\r\n"; }},
        {"shell service object DLL path", 260, EMPTY, ScanAutoRun, "autorun.tmp", path,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_LOCAL_MACHINE, kShellServices);
             // The value only names the class; the path under test sits in the class's
             // InprocServer32 default value, which the scanner reaches through the class.
             SetValue(HKEY_LOCAL_MACHINE, kShellServices, "Sso", kClass);
             RegisterServer(g, kClass, t);
         },
         [](const std::string& s) { return "0=LMSSOD=Sso=" + kClass + "=" + s + "\r\n"; }},
        {"start page", 260, SKIPPED, ScanIEPages, "iepage.tmp", url,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_CURRENT_USER, kMain, std::vector<std::string>{"Start Page"});
             SetValue(HKEY_CURRENT_USER, kMain, "Start Page", t);
         },
         [](const std::string& s) { return "0=HKCU=" + std::string(kMain) + "=Start Page=" + s + "\r\n"; }},
        {"default prefix", 260, EMPTY, ScanUrlPrefixes, "ieurlprefix.tmp", url,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_LOCAL_MACHINE, kDefaultPrefix, std::vector<std::string>{""});
             SetValue(HKEY_LOCAL_MACHINE, kDefaultPrefix, NULL, t);
         },
         [](const std::string& s) { return "10=" + s + "\r\n"; }},
        {"prefix list name", 100, SKIPPED, ScanUrlPrefixes, "ieurlprefix.tmp", classId,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_LOCAL_MACHINE, kPrefixes);
             // Here the value name is under test and the data is short; the next row swaps the
             // roles.
             SetValue(HKEY_LOCAL_MACHINE, kPrefixes, t.c_str(), "p://");
         },
         [](const std::string& s) { return "01=" + s + "=p://\r\n"; }},
        {"prefix list data", 260, CUT, ScanUrlPrefixes, "ieurlprefix.tmp", url,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_LOCAL_MACHINE, kPrefixes);
             SetValue(HKEY_LOCAL_MACHINE, kPrefixes, "www", t);
         },
         [](const std::string& s) { return "01=www=" + s + "\r\n"; }},
        {"user style sheet", 260, SKIPPED, ScanUrlPrefixes, "ieurlprefix.tmp", path,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_CURRENT_USER, kStyles, std::vector<std::string>{"User Stylesheet"});
             SetValue(HKEY_CURRENT_USER, kStyles, "User Stylesheet", t);
         },
         [](const std::string& s) { return "02=" + s + "\r\n"; }},
        {"search hook name", 100, SKIPPED, ScanUrlSearchHooks, "ieurlsearchhook.tmp", classId,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_CURRENT_USER, kHooks);
             // Empty data makes the expected line end right after the name's "=".
             SetValue(HKEY_CURRENT_USER, kHooks, t.c_str(), "");
         },
         [](const std::string& s) { return "1=" + s + "=\r\n"; }},
        {"search hook DLL path", 260, EMPTY, ScanUrlSearchHooks, "ieurlsearchhook.tmp", path,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegValues>(HKEY_CURRENT_USER, kHooks);
             // The value is named by the class id, and the DLL path is reached through the class
             // as in the shell service object row.
             SetValue(HKEY_CURRENT_USER, kHooks, kClass.c_str(), "");
             RegisterServer(g, kClass, t);
         },
         [](const std::string& s) { return "1=" + kClass + "=" + s + "\r\n"; }},

        // Extension and file scanners.
        {"helper object class id", 100, SKIPPED, ScanBhoAndToolbars, "iebhotoolbar.tmp", classId,
         [](Guards& g, const std::string& t) {
             // Only a key is created: the class id is its name, so the key name is what must fit.
             g.Add<ScopedRegKey>(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + t);
         },
         [](const std::string& s) { return "00=" + s + "=\r\n"; }},
        {"helper object DLL path, REG_EXPAND_SZ", 260, EMPTY, ScanBhoAndToolbars, "iebhotoolbar.tmp", path,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegKey>(HKEY_LOCAL_MACHINE, std::string(kHelperObjectsKey) + "\\" + kClass);
             RegisterServer(g, kClass, t, REG_EXPAND_SZ);
         },
         [](const std::string& s) { return "00=" + kClass + "=" + s + "\r\n"; }},
        {"toolbar class id", 100, SKIPPED, ScanBhoAndToolbars, "iebhotoolbar.tmp", classId,
         [](Guards& g, const std::string& t) {
             // The class id is a value name under the toolbar key, with empty data.
             g.Add<ScopedRegKey>(HKEY_LOCAL_MACHINE, kIEToolbarKey).SetString(t.c_str(), "");
         },
         [](const std::string& s) { return "01=" + s + "=\r\n"; }},
        {"toolbar button name", 100, SKIPPED, ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp", classId,
         [](Guards& g, const std::string& t) {
             // Only the button's key is created; the two empty fields in its line are the text and
             // command that are not set.
             g.Add<ScopedRegKey>(HKEY_LOCAL_MACHINE, std::string(kIEExtensionsKey) + "\\" + t);
         },
         [](const std::string& s) { return "00=" + s + "==\r\n"; }},
        {"button text", 100, EMPTY, ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp",
         [](size_t n) { return std::string(n, 't'); },
         [](Guards& g, const std::string& t) {
             std::string button = std::string(kIEExtensionsKey) + "\\" + kClass;
             g.Add<ScopedRegKey>(HKEY_LOCAL_MACHINE, button).SetString("ButtonText", t);
         },
         [](const std::string& s) { return "00=" + kClass + "=" + s + "=\r\n"; }},
        {"button command", 260, EMPTY, ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp", path,
         [](Guards& g, const std::string& t) {
             std::string button = std::string(kIEExtensionsKey) + "\\" + kClass;
             g.Add<ScopedRegKey>(HKEY_LOCAL_MACHINE, button).SetString("Exec", t);
         },
         [](const std::string& s) { return "00=" + kClass + "==" + s + "\r\n"; }},
        {"context menu name", 100, SKIPPED, ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp",
         [](size_t n) { return Padded("&Menu", n, "!"); },
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegKey>(HKEY_CURRENT_USER, std::string(kIEMenuExtKey) + "\\" + t);
         },
         [](const std::string& s) { return "01=" + s + "=\r\n"; }},
        {"context menu script", 260, EMPTY, ScanToolbarButtonsAndMenus, "ietoolbarbutton.tmp", url,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegKey>(HKEY_CURRENT_USER, std::string(kIEMenuExtKey) + "\\Menu").SetString(NULL, t);
         },
         [](const std::string& s) { return "01=Menu=" + s + "\r\n"; }},
        {"server of a class named in an inf file", 260, EMPTY, ScanActiveX, "activex.tmp", path,
         [folder](Guards& g, const std::string& t) {
             // The inf file goes into the folder the cache setting points at and names the class
             // whose server path is the text.
             testutil::WriteFileBytes(folder + "\\lim.inf", "clsid=" + kClass + "\r\n");
             RegisterServer(g, kClass, t);
         },
         [](const std::string& s) { return "00=" + kClass + "=" + s + "=lim.inf=\r\n"; }},
        {"server path naming a control", 260, SKIPPED, ScanActiveX, "activex.tmp",
         [](size_t n) { return Padded("c:\\", n, "\\" + kControl); },
         [folder](Guards& g, const std::string& t) {
             // A file named like the control; the server path under test ends in the same name,
             // its 8 tail characters kept by Padded.
             testutil::WriteFileBytes(folder + "\\" + kControl, "MZ");
             RegisterServer(g, kClass, t);
         },
         [](const std::string& s) { return "01=" + kClass + "=" + s + "=" + kControl + "=\r\n"; }},
        {"class id of a control's server", 100, SKIPPED, ScanActiveX, "activex.tmp", classId,
         [folder](Guards& g, const std::string& t) {
             testutil::WriteFileBytes(folder + "\\" + kControl, "MZ");
             // Here the class id is the text and the server path is short and fixed.
             RegisterServer(g, t, "c:\\dl\\" + kControl);
         },
         [](const std::string& s) { return "01=" + s + "=c:\\dl\\" + kControl + "=" + kControl + "=\r\n"; }},
        {"file type class name", 100, SKIPPED, ScanFileAssociations, "fa.tmp",
         [](size_t n) { return Padded("exttestlim", n, "file"); },
         [](Guards& g, const std::string& t) {
             // The class key and its open command subkey are made in one call, the class name
             // being the first part of the path.
             g.Add<ScopedRegKey>(HKEY_CLASSES_ROOT, t + "\\Shell\\open\\command").SetString(NULL, "open.exe");
         },
         [](const std::string& s) { return "0=" + s + "=open.exe\r\n"; }},
        {"open command", 260, EMPTY, ScanFileAssociations, "fa.tmp", path,
         [](Guards& g, const std::string& t) {
             g.Add<ScopedRegKey>(HKEY_CLASSES_ROOT, "exttestlimfile\\Shell\\open\\command").SetString(NULL, t);
         },
         [](const std::string& s) { return "0=exttestlimfile=" + s + "\r\n"; }},
    };
}

// The result line at a length, or "" when the entry must not be written.
std::string ExpectedLine(const LimitRow& row, const std::string& text, bool fits)
{
    // fits is length < limit, so limit - 1 characters is the longest length expected whole.
    if (fits)
        return row.line(text);
    switch (row.misfit)
    {
    case EMPTY:
        return row.line("");
    // The line holds the first limit characters: on a 260 row at 300 characters that is the first
    // 260; at exactly limit characters substr returns the whole text, so the full line is
    // expected.
    case CUT:
        return row.line(text.substr(0, row.limit));
    case SKIPPED:
        break;
    }
    // SKIPPED: "" tells the caller to check that the text is absent instead.
    return "";
}
}

TEST(ReadLimits, NamesAndValuesAreReadUpToTheirLimitWholeAndBeyondItByTheirRule)
{
    // Scoped working folder; dl below it is the download folder all rows share.
    testutil::ScopedWorkDir work;
    const std::string folder = work.Path() + "\\dl";
    CreateDirectoryA(folder.c_str(), NULL);
    // Guard on the cache value, which is then set to the dl folder for the whole test so the
    // ActiveX rows find their files there.
    ScopedRegValues cache(HKEY_LOCAL_MACHINE, kInternetSettingsKey, {kActiveXCacheValue});
    testutil::SetRegValue(HKEY_LOCAL_MACHINE, kInternetSettingsKey, kActiveXCacheValue, REG_SZ, Sz(folder));
    for (const LimitRow& row : Rows(folder))
    {
        // limit - 1 characters fit with their terminator; limit characters do not; far more
        // characters show where a walk cuts.
        const size_t lengths[] = {row.limit - 1, row.limit, row.limit + 40};
        for (size_t length : lengths)
        {
            SCOPED_TRACE(std::string(row.field) + ", " + std::to_string(length) + " characters");
            std::string text = row.text(length);
            // Catches a generator whose head and tail do not add up to the requested length.
            ASSERT_EQ(length, text.size());
            std::string result;
            {
                // The guards end with this block, so each length's entries are gone before the
                // next is planted; only the lowered result leaves it.
                Guards guards;
                row.plant(guards, text);
                testutil::ScannerOutput out = testutil::RunScanner(row.scan, row.resultFile);
                result = Lower(out.result);
            }
            // Emptied and recreated so files one run writes do not reach the next.
            testutil::DeleteTree(folder);
            CreateDirectoryA(folder.c_str(), NULL);

            std::string expected = Lower(ExpectedLine(row, text, length < row.limit));
            // For an absent entry only the full text is searched for; a shorter part of it is not
            // checked.
            if (expected.empty())
                EXPECT_EQ(std::string::npos, result.find(Lower(text))) << result;
            else
                EXPECT_NE(std::string::npos, result.find(expected)) << "expected " << expected << "in\n" << result;
        }
    }
}
