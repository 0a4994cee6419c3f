#include "scan/urlprefix_scanner.h"

#include <string.h>

#include "app/globals.h"
#include "base/key_walk.h"
#include "base/listed_text.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "reference/IReference.h"
#include "scan/browser_common.h"

namespace
{
enum { PREFIX_LIMIT = 260, STYLE_SHEET_LIMIT = 260 };

const char kDefaultPrefixKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix";
const char kPrefixesKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes";
const char kStylesKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Styles";
const char kStandardPrefix[] = "http://";

// File names of style sheets known to be planted by hijackers, in lower case.
const char* const kHijackStyleSheets[] = {"\\default.css", "\\oslogo.bmp", "\\my.css"};

struct StyleSheetPlace
{
    HKEY root;
    int kind;                  // second digit of the result code
    const char* blockEnd;      // written after the item's last log line
};

// The machine's style sheet first, then the user's; only the user's ends its block with an
// empty line.
const StyleSheetPlace kStyleSheetPlaces[] = {
    {HKEY_LOCAL_MACHINE, 3, ""},
    {HKEY_CURRENT_USER, 2, "\r\n"},
};

int CheckPrefix(const char* name, const char* prefix)
{
    int flag = 0;
    if (g_pReference)
        g_pReference->CheckUrlPrefix(name, prefix, &flag);
    return flag;
}

BOOL IsHijackStyleSheet(const char* lowerCasePath)
{
    for (size_t i = 0; i < ARRAYSIZE(kHijackStyleSheets); ++i)
    {
        if (strstr(lowerCasePath, kHijackStyleSheets[i]))
            return TRUE;
    }
    return FALSE;
}

// Returns 1 when the default prefix is not the standard one.
int ScanDefaultPrefix(CScanOutput& out)
{
    char prefix[PREFIX_LIMIT + 1];
    DWORD type = 0;
    DWORD bytes = 0;
    {
        CRegKey key;
        LONG opened = key.Open(HKEY_LOCAL_MACHINE, kDefaultPrefixKey);
        if (opened != ERROR_SUCCESS)
        {
            SV_TRACE("urlprefix: HKLM\\%s not opened (error %ld)", kDefaultPrefixKey, opened);
            return 0;
        }
        // A key without a default value gives an empty prefix, which is not the standard one.
        key.QueryText(NULL, prefix, sizeof(prefix), &type, &bytes);
    }
    BOOL normal = _stricmp(prefix, kStandardPrefix) == 0;
    CListedText listedPrefix(prefix, ListedDataLength(prefix, bytes, type));
    out.Log("Prefix   :%s\r\n", "Default Prefix");
    out.Log("Protocol :%s\r\n", listedPrefix.Text());
    out.Log("Normal   :%s\r\n\r\n", normal ? "Yes" : "No");
    out.Result("%s=%s\r\n", normal ? "00" : "10", listedPrefix.Text());
    return normal ? 0 : 1;
}

// Prefix list entries flagged by the reference component are recorded as abnormal but not counted.
// An entry too long for the buffers does not end the list: a long name is passed over, long data
// is recorded cut.
void ScanPrefixList(CScanOutput& out)
{
    CRegKey key;
    LONG opened = key.Open(HKEY_LOCAL_MACHINE, kPrefixesKey);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("urlprefix: HKLM\\%s not opened (error %ld)", kPrefixesKey, opened);
        return;
    }
    char name[LISTED_NAME_SIZE];
    char prefix[LISTED_DATA_SIZE];
    ForEachValue(key, name, sizeof(name), prefix, sizeof(prefix),
                 [&](const char* valueName, const char* data, DWORD, size_t listedLength) {
                     CListedText listedName(valueName);
                     CListedText listedData(data, listedLength);
                     out.Log("Prefix   :%s\r\n", listedName.Text());
                     out.Log("Protocol :%s\r\n", listedData.Text());
                     int flag = CheckPrefix(valueName, data);
                     out.Log("Normal   :%s\r\n\r\n", flag ? "No" : "Yes");
                     out.Result("%s=%s=%s\r\n", flag ? "11" : "01", listedName.Text(), listedData.Text());
                 });
}

// Returns 1 when the place holds a style sheet of a known hijacker.
int ScanStyleSheet(const StyleSheetPlace& place, CScanOutput& out)
{
    CRegKey key;
    LONG opened = key.Open(place.root, kStylesKey);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("urlprefix: %s\\%s not opened (error %ld)", RootKeyName(place.root), kStylesKey, opened);
        return 0;
    }
    char path[STYLE_SHEET_LIMIT + 1];
    DWORD type = 0;
    DWORD bytes = 0;
    if (key.QueryText("User Stylesheet", path, sizeof(path), &type, &bytes) != ERROR_SUCCESS)
        return 0;
    // What follows a zero inside the path is listed too, but never expanded.
    char hidden[STYLE_SHEET_LIMIT + 1];
    size_t pathLength = strlen(path);
    size_t hiddenLength = ListedDataLength(path, bytes, type) - pathLength;
    memset(hidden, 0, sizeof(hidden));
    memcpy(hidden, path + pathLength, hiddenLength);
    // Expanded within the path's own buffer: a long expansion is kept whole or not made at all,
    // never cut short to a different path.
    if (type == REG_EXPAND_SZ)
        ExpandInPlace(path, sizeof(path));
    out.Log("Prefix      :%s\r\n", "User Stylesheet");
    out.Log("Style Sheet :%s%s\r\n", CListedText(path).Text(), CListedText(hidden, hiddenLength).Text());
    // The result file has the path in lower case, as it was compared.
    CharLowerBuffA(path, static_cast<DWORD>(strlen(path)));
    CharLowerBuffA(hidden, static_cast<DWORD>(hiddenLength));
    BOOL abnormal = IsHijackStyleSheet(path);
    out.Log("Normal      :%s\r\n%s", abnormal ? "No" : "Yes", place.blockEnd);
    out.Result("%d%d=%s%s\r\n", abnormal ? 1 : 0, place.kind, CListedText(path).Text(),
               CListedText(hidden, hiddenLength).Text());
    return abnormal ? 1 : 0;
}
}

int ScanUrlPrefixes(HANDLE hLog)
{
    CResultFile result;
    if (!result.Create("ieurlprefix.tmp"))
    {
        SV_TRACE("urlprefix: ieurlprefix.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All IE URL Prefixes");

    // Keys are read with read access: without administrator rights the machine's settings
    // must still be examined.
    CScanOutput out(hLog, result.Handle());
    int found = ScanDefaultPrefix(out);
    ScanPrefixList(out);
    for (size_t i = 0; i < ARRAYSIZE(kStyleSheetPlaces); ++i)
        found += ScanStyleSheet(kStyleSheetPlaces[i], out);
    return found;
}
