#include "scan/iepage_scanner.h"

#include "app/globals.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "reference/IReference.h"
#include "scan/browser_common.h"

namespace
{
enum { PAGE_URL_LIMIT = 260 };

const char* const kBrowserValues[] = {"Search", "SearchURL"};
const char* const kMainValues[] = {"Start Page", "Default_Page_URL", "Default_Search_URL", "Search Bar", "Search Page"};

struct PageKey
{
    HKEY root;
    const char* rootWord;     // the root as written to the result file
    const char* path;
    const char* displayKey;   // the key as shown in the log
    const char* const* valueNames;
    size_t valueCount;
};

const PageKey kPageKeys[] = {
    {HKEY_CURRENT_USER, "HKCU", "Software\\Microsoft\\Internet Explorer",
     "HKCU\\Software\\Microsoft\\Internet Explorer", kBrowserValues, ARRAYSIZE(kBrowserValues)},
    {HKEY_CURRENT_USER, "HKCU", "Software\\Microsoft\\Internet Explorer\\Main",
     "HKCU\\Software\\Microsoft\\Internet Explorer\\Main", kMainValues, ARRAYSIZE(kMainValues)},
    {HKEY_LOCAL_MACHINE, "HKLM", "Software\\Microsoft\\Internet Explorer",
     "HKLM\\Software\\Microsoft\\Internet Explorer", kBrowserValues, ARRAYSIZE(kBrowserValues)},
    {HKEY_LOCAL_MACHINE, "HKLM", "Software\\Microsoft\\Internet Explorer\\Main",
     "HKLM\\Software\\Microsoft\\Internet Explorer\\Main", kMainValues, ARRAYSIZE(kMainValues)},
};

int CheckPage(const char* url)
{
    int flag = 0;
    if (g_pReference)
        g_pReference->CheckPageUrl(url, &flag);
    return flag;
}

// Records every page setting of one key; returns the addresses flagged malicious.
int ScanPageKey(const PageKey& page, CScanOutput& out)
{
    // Read access: the machine's pages must be seen also without administrator rights.
    CRegKey key;
    if (key.Open(page.root, page.path) != ERROR_SUCCESS)
        return 0;
    int found = 0;
    for (size_t i = 0; i < page.valueCount; ++i)
    {
        const char* name = page.valueNames[i];
        char url[PAGE_URL_LIMIT + 1];   // stored data need not end in a zero
        if (!ReadValueText(key, name, url, sizeof(url)))
            continue;
        int flag = CheckPage(url);
        out.Log("Registry Key  :%s\r\n", page.displayKey);
        out.Log("ValueName     :%s\r\n", name);
        out.Log("Page URL      :%s\r\n", url);
        out.Log("Malicious URL :%s\r\n\r\n", flag ? "Yes" : "No");
        out.Result("%d=%s=%s=%s=%s\r\n", flag ? 1 : 0, page.rootWord, page.path, name, url);
        if (flag)
            ++found;
    }
    return found;
}
}

int ScanIEPages(HANDLE hLog)
{
    CResultFile result;
    if (!result.Create("iepage.tmp"))
        return 0;
    WriteSectionBanner(hLog, "All IE Pages");

    CScanOutput out(hLog, result.Handle());
    int found = 0;
    for (size_t i = 0; i < ARRAYSIZE(kPageKeys); ++i)
        found += ScanPageKey(kPageKeys[i], out);
    return found;
}
