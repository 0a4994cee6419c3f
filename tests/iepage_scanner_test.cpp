/*
 * Checks the IE page scanner on the registry. Each case clears the page values of both roots,
 * writes its own values, optionally loads reference rules, runs ScanIEPages, and compares the
 * result text, the log and the count byte for byte. The cases fix the order in which the fourteen
 * places are visited, the length limit of an address, and which entries a rule flags. PagePlaces
 * saves the values before every case and puts them back after it. A second test checks which root,
 * key and value names IsScannedIEPageValue accepts.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "scan/iepage_scanner.h"
#include "tests/testutil.h"

namespace
{
const char kBrowser[] = "Software\\Microsoft\\Internet Explorer";
const char kMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const std::string kBanner = "\r\n====================All IE Pages====================\r\n";

// One registry value that a case writes. data holds exactly the bytes stored, including the
// terminator when there is one.
struct PageValue
{
    HKEY root;
    const char* path;
    std::string name;
    DWORD type;
    std::string data;   // the stored bytes
};

// Builds a string value whose stored bytes carry the terminating zero, so Sz(root, path, name,
// "u1") stores 3 bytes. The type defaults to REG_SZ. The expandable case passes REG_EXPAND_SZ and
// expects %HOMEPAGE% to be reported unexpanded.
PageValue Sz(HKEY root, const char* path, const char* name, const std::string& text, DWORD type = REG_SZ)
{
    return PageValue{root, path, name, type, text + '\0'};
}

// rules are handed to ScopedReference. found is the count the scan must report, which in these
// cases equals the number of result lines that begin with 1.
struct PageCase
{
    const char* name;
    std::vector<PageValue> values;
    std::vector<std::string> rules;
    std::string result;
    std::string log;   // after the banner
    int found;
};

// The expected order is the scanner's own, whatever order the values were written in. Every HKCU
// place comes before every HKLM place. Within a root, the two values of the browser key come
// before the five of its Main key. A value stored with zero bytes, not even a terminator, is still
// listed with an empty URL. Local Page is written but never reported.
std::vector<PageCase> Cases()
{
    // The prefix is 19 characters and the p's are 240, which makes 259, so with its zero the value
    // is 260 bytes. Adding an x makes 261, and that value is expected to be left out entirely
    // rather than cut short.
    const std::string url260 = "http://example.org/" + std::string(240, 'p');   // 260 bytes with its zero
    return {
        {"only the user's start page",
         {Sz(HKEY_CURRENT_USER, kMain, "Start Page", "http://example.org/")}, {},
         "0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Start Page=http://example.org/\r\n",
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\\Main\r\n"
         "ValueName     :Start Page\r\n"
         "Page URL      :http://example.org/\r\n"
         "Malicious URL :No\r\n\r\n",
         0},

        {"a flagged search page of the machine is counted",
         {Sz(HKEY_LOCAL_MACHINE, kMain, "Search Page", "http://search.hijack.test/find"),
          Sz(HKEY_LOCAL_MACHINE, kMain, "Start Page", "http://example.org/")},
         {"page | *.hijack.test/* | 1 | Test hijacker"},
         "0=HKLM=Software\\Microsoft\\Internet Explorer\\Main=Start Page=http://example.org/\r\n"
         "1=HKLM=Software\\Microsoft\\Internet Explorer\\Main=Search Page=http://search.hijack.test/find\r\n",
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\\Main\r\n"
         "ValueName     :Start Page\r\n"
         "Page URL      :http://example.org/\r\n"
         "Malicious URL :No\r\n\r\n"
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\\Main\r\n"
         "ValueName     :Search Page\r\n"
         "Page URL      :http://search.hijack.test/find\r\n"
         "Malicious URL :Yes\r\n\r\n",
         1},

        {"an address with \"=\" is written unchanged, an empty one still recorded",
         {Sz(HKEY_CURRENT_USER, kBrowser, "SearchURL", "http://example.org/s?q=%s&a=b"),
          PageValue{HKEY_CURRENT_USER, kBrowser, "Search", REG_SZ, ""}},
         {},
         "0=HKCU=Software\\Microsoft\\Internet Explorer=Search=\r\n"
         "0=HKCU=Software\\Microsoft\\Internet Explorer=SearchURL=http://example.org/s?q=%s&a=b\r\n",
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\r\n"
         "ValueName     :Search\r\n"
         "Page URL      :\r\n"
         "Malicious URL :No\r\n\r\n"
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\r\n"
         "ValueName     :SearchURL\r\n"
         "Page URL      :http://example.org/s?q=%s&a=b\r\n"
         "Malicious URL :No\r\n\r\n",
         0},

        {"all fourteen places in their order, data as stored",
         {Sz(HKEY_LOCAL_MACHINE, kMain, "Search Page", "m7"), Sz(HKEY_LOCAL_MACHINE, kMain, "Search Bar", "m6"),
          Sz(HKEY_LOCAL_MACHINE, kMain, "Default_Search_URL", "m5"), Sz(HKEY_LOCAL_MACHINE, kMain, "Default_Page_URL", "m4"),
          Sz(HKEY_LOCAL_MACHINE, kMain, "Start Page", "m3"), Sz(HKEY_LOCAL_MACHINE, kBrowser, "SearchURL", "m2"),
          Sz(HKEY_LOCAL_MACHINE, kBrowser, "Search", "m1"), Sz(HKEY_CURRENT_USER, kMain, "Search Page", "u7"),
          Sz(HKEY_CURRENT_USER, kMain, "Search Bar", "u6"), Sz(HKEY_CURRENT_USER, kMain, "Default_Search_URL", "u5"),
          Sz(HKEY_CURRENT_USER, kMain, "Default_Page_URL", "%HOMEPAGE%\\u4", REG_EXPAND_SZ),
          Sz(HKEY_CURRENT_USER, kMain, "Start Page", "u3"), Sz(HKEY_CURRENT_USER, kBrowser, "SearchURL", "u2"),
          Sz(HKEY_CURRENT_USER, kBrowser, "Search", "u1"), Sz(HKEY_CURRENT_USER, kMain, "Local Page", "not examined")},
         {},
         "0=HKCU=Software\\Microsoft\\Internet Explorer=Search=u1\r\n"
         "0=HKCU=Software\\Microsoft\\Internet Explorer=SearchURL=u2\r\n"
         "0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Start Page=u3\r\n"
         "0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Default_Page_URL=%HOMEPAGE%\\u4\r\n"
         "0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Default_Search_URL=u5\r\n"
         "0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Search Bar=u6\r\n"
         "0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Search Page=u7\r\n"
         "0=HKLM=Software\\Microsoft\\Internet Explorer=Search=m1\r\n"
         "0=HKLM=Software\\Microsoft\\Internet Explorer=SearchURL=m2\r\n"
         "0=HKLM=Software\\Microsoft\\Internet Explorer\\Main=Start Page=m3\r\n"
         "0=HKLM=Software\\Microsoft\\Internet Explorer\\Main=Default_Page_URL=m4\r\n"
         "0=HKLM=Software\\Microsoft\\Internet Explorer\\Main=Default_Search_URL=m5\r\n"
         "0=HKLM=Software\\Microsoft\\Internet Explorer\\Main=Search Bar=m6\r\n"
         "0=HKLM=Software\\Microsoft\\Internet Explorer\\Main=Search Page=m7\r\n",
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\r\nValueName     :Search\r\n"
         "Page URL      :u1\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\r\nValueName     :SearchURL\r\n"
         "Page URL      :u2\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Start Page\r\n"
         "Page URL      :u3\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Default_Page_URL\r\n"
         "Page URL      :%HOMEPAGE%\\u4\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Default_Search_URL\r\n"
         "Page URL      :u5\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Search Bar\r\n"
         "Page URL      :u6\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Search Page\r\n"
         "Page URL      :u7\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\r\nValueName     :Search\r\n"
         "Page URL      :m1\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\r\nValueName     :SearchURL\r\n"
         "Page URL      :m2\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Start Page\r\n"
         "Page URL      :m3\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Default_Page_URL\r\n"
         "Page URL      :m4\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Default_Search_URL\r\n"
         "Page URL      :m5\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Search Bar\r\n"
         "Page URL      :m6\r\nMalicious URL :No\r\n\r\n"
         "Registry Key  :HKLM\\Software\\Microsoft\\Internet Explorer\\Main\r\nValueName     :Search Page\r\n"
         "Page URL      :m7\r\nMalicious URL :No\r\n\r\n",
         0},

        {"an address of 260 bytes is recorded, a longer one is not",
         {Sz(HKEY_CURRENT_USER, kMain, "Start Page", url260), Sz(HKEY_CURRENT_USER, kMain, "Search Page", url260 + "x")},
         {},
         "0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Start Page=" + url260 + "\r\n",
         "Registry Key  :HKCU\\Software\\Microsoft\\Internet Explorer\\Main\r\n"
         "ValueName     :Start Page\r\n"
         "Page URL      :" + url260 + "\r\n"
         "Malicious URL :No\r\n\r\n",
         0},
    };
}

// The names saved under each root. Local Page is among them because the order case writes it, even
// though the scanner never reports it.
const char* const kBrowserNames[] = {"Search", "SearchURL"};
const char* const kMainNames[] = {"Start Page", "Default_Page_URL", "Default_Search_URL", "Search Bar", "Search Page", "Local Page"};

// The page values of both roots, saved and cleared for a case and put back after it.
class PagePlaces
{
public:
    PagePlaces()
    {
        const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
        for (HKEY root : roots)
        {
            Save(root, kBrowser, std::vector<std::string>(std::begin(kBrowserNames), std::end(kBrowserNames)));
            Save(root, kMain, std::vector<std::string>(std::begin(kMainNames), std::end(kMainNames)));
        }
    }

private:
    void Save(HKEY root, const char* path, const std::vector<std::string>& names)
    {
        // Each ScopedRegValues lives on the heap, so growing the vector moves only pointers, never
        // the objects themselves. Each one is destroyed when PagePlaces goes away.
        m_saved.push_back(std::unique_ptr<testutil::ScopedRegValues>(new testutil::ScopedRegValues(root, path, names)));
    }

    std::vector<std::unique_ptr<testutil::ScopedRegValues>> m_saved;
};
}

TEST(IEPageScanner, RecordsPagesByteForByte)
{
    for (const PageCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        testutil::ScopedWorkDir work;
        // Declared inside the loop, after the work directory, so each case starts from cleared
        // page values and its writes are undone before the next case.
        PagePlaces places;
        for (const PageValue& value : c.values)
            ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(value.root, value.path, value.name.c_str(), value.type, value.data));
        testutil::ScopedReference reference(c.rules);
        // Only a case with rules needs the reference component. If it did not load, such a case is
        // reported as a failure and skipped, while cases without rules run either way.
        if (!c.rules.empty() && !reference.Get())
        {
            ADD_FAILURE() << "the reference component is not available";
            continue;
        }

        testutil::ScannerOutput out = testutil::RunScanner(ScanIEPages, "iepage.tmp");
        EXPECT_TRUE(out.resultExists);
        EXPECT_EQ(c.result, out.result);
        // The log always begins with the banner, even when a case expects no entries.
        EXPECT_EQ(kBanner + c.log, out.log);
        EXPECT_EQ(c.found, out.found);
    }
}

// What the IE page page may write: only a value the scanner reads, whatever a result line names.
TEST(IEPageScanner, NamesTheValuesItReadsAndNoOthers)
{
    struct Case
    {
        HKEY root;
        const char* path;
        const char* name;
        BOOL scanned;
    };
    // Matching ignores the letter case of both the key path and the value name, but the path is
    // compared as given. A trailing \.. that would resolve to the browser key is not accepted.
    // Neither is a scanned value name under another key or under HKEY_CLASSES_ROOT.
    const Case kCases[] = {
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page", TRUE},
        {HKEY_CURRENT_USER, "software\\microsoft\\internet explorer\\main", "start page", TRUE},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Main", "Search Bar", TRUE},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", "SearchURL", TRUE},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer", "Search", TRUE},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit", FALSE},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", FALSE},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", "Userinit", FALSE},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer", "Start Page", FALSE},
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main\\..", "Start Page", FALSE},
        {HKEY_CLASSES_ROOT, "Software\\Microsoft\\Internet Explorer\\Main", "Start Page", FALSE},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.scanned, IsScannedIEPageValue(test.root, test.path, test.name)) << test.path << " " << test.name;
}
