/*
 * Reads the browser's start, search and search bar addresses from four registry keys (the browser
 * key and its Main subkey, under the current user and under the machine), asks the reference
 * component about each address, and writes one log block and one result line per value found.
 * ScanIEPages creates the result file and the banner, then runs ScanPageKey once per table entry
 * and adds up the flagged counts. The kPageKeys table also drives IsScannedIEPageValue, so editing
 * it changes both what is scanned and what that check accepts.
 */
#include "scan/iepage_scanner.h"

#include "app/globals.h"
#include "base/listed_text.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"
#include "scan/browser_common.h"

namespace
{
enum { PAGE_URL_LIMIT = 260 };

// Names read under the browser key itself; kMainValues are read under its Main subkey.
const char* const kBrowserValues[] = {"Search", "SearchURL"};
const char* const kMainValues[] = {"Start Page", "Default_Page_URL", "Default_Search_URL", "Search Bar", "Search Page"};

// The result file names the root by its short name ("HKCU") beside the path; the log joins the
// two into one key ("HKCU\Software\...").
struct PageKey
{
    HKEY root;
    const char* path;
    const char* const* valueNames;
    size_t valueCount;
};

// Table order is output order: the current user's blocks come before the machine's.
const PageKey kPageKeys[] = {
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer", kBrowserValues, ARRAYSIZE(kBrowserValues)},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", kMainValues, ARRAYSIZE(kMainValues)},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer", kBrowserValues, ARRAYSIZE(kBrowserValues)},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Main", kMainValues, ARRAYSIZE(kMainValues)},
};

// Without a reference component the flag stays 0, so every address is logged as not malicious.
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
    const char* rootName = RootKeyName(page.root);
    CRegKey key;
    LONG opened = key.Open(page.root, page.path);
    // A key that cannot be opened adds no lines and counts 0; the other keys are still scanned.
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("iepage: %s\\%s not opened (error %ld)", rootName, page.path, opened);
        return 0;
    }
    int found = 0;
    for (size_t i = 0; i < page.valueCount; ++i)
    {
        const char* name = page.valueNames[i];
        char url[PAGE_URL_LIMIT + 1];   // stored data need not end in a zero
        DWORD type = 0;
        DWORD bytes = 0;
        // A value that is absent or cannot be read as text is skipped and writes nothing.
        if (key.QueryText(name, url, sizeof(url), &type, &bytes) != ERROR_SUCCESS)
            continue;
        int flag = CheckPage(url);
        // The shown text is built from the byte count and type the query reported, together with
        // the buffer.
        CListedText listedUrl(url, ListedDataLength(url, bytes, type));
        out.Log("Registry Key  :%s\\%s\r\n", rootName, page.path);
        out.Log("ValueName     :%s\r\n", name);
        out.Log("Page URL      :%s\r\n", listedUrl.Text());
        out.Log("Malicious URL :%s\r\n\r\n", flag ? "Yes" : "No");
        // A flagged Start Page under the current user gives "1=HKCU=Software\Microsoft\Internet
        // Explorer\Main=Start Page=" followed by the address.
        out.Result("%d=%s=%s=%s=%s\r\n", flag ? 1 : 0, rootName, page.path, name, listedUrl.Text());
        if (flag)
            ++found;
    }
    return found;
}
}

int ScanIEPages(HANDLE hLog)
{
    CResultFile result;
    // Without a result file there is no banner and the scan returns 0.
    if (!result.Create("iepage.tmp"))
    {
        SV_TRACE("iepage: iepage.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All IE Pages");

    // result is declared first, so its handle stays open for as long as out writes to it.
    CScanOutput out(hLog, result.Handle());
    int found = 0;
    for (size_t i = 0; i < ARRAYSIZE(kPageKeys); ++i)
        found += ScanPageKey(kPageKeys[i], out);
    return found;
}

BOOL IsScannedIEPageValue(HKEY root, const char* path, const char* name)
{
    for (const PageKey& page : kPageKeys)
    {
        // The root must be the same HKEY value, so a path under any other root never matches.
        if (page.root != root || lstrcmpiA(page.path, path) != 0)
            continue;
        for (size_t i = 0; i < page.valueCount; ++i)
            if (lstrcmpiA(page.valueNames[i], name) == 0)
                return TRUE;
    }
    return FALSE;
}
