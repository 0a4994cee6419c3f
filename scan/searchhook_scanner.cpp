#include "scan/searchhook_scanner.h"

#include <string.h>

#include "base/key_walk.h"
#include "base/regutil.h"
#include "base/search_hook.h"
#include "base/textout.h"
#include "base/trace.h"
#include "scan/browser_common.h"
#include "scan/class_server.h"

namespace
{
const char kSearchHooksKey[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";

void WriteMissingDefaultHook(CScanOutput& out)
{
    out.Log("%s\r\n\r\n", "Default UrlSearchHook Missing");
    out.Result("%s\r\n", "11");
}

// Records one hook; returns 1 when it is not the default hook.
int RecordHook(const char* classId, CScanOutput& out)
{
    char dllPath[CLASS_SERVER_SIZE];
    ReadClassServer(classId, kInprocServerKey, dllPath, sizeof(dllPath), TRUE);
    BOOL isDefault = IsDefaultSearchHook(classId);
    CListedText listedClassId(classId);
    CListedText listedDll(dllPath);
    out.Log("Url Search Hook :%s\r\n", listedClassId.Text());
    out.Log("Dll Path        :%s\r\n", listedDll.Text());
    out.Log("Normal          :%s\r\n\r\n", isDefault ? "Yes" : "No");
    out.Result("%d=%s=%s\r\n", isDefault ? 0 : 1, listedClassId.Text(), listedDll.Text());
    return isDefault ? 0 : 1;
}
}

int ScanUrlSearchHooks(HANDLE hLog)
{
    CResultFile result;
    if (!result.Create("ieurlsearchhook.tmp"))
    {
        SV_TRACE("searchhook: ieurlsearchhook.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All IE Url Search Hook");

    CScanOutput out(hLog, result.Handle());
    // Read access: a hook list the user may read but not change is still listed.
    CRegKey hooks;
    LONG opened = hooks.Open(HKEY_CURRENT_USER, kSearchHooksKey);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("searchhook: HKCU\\%s not opened (error %ld)", kSearchHooksKey, opened);
        WriteMissingDefaultHook(out);
        return 1;
    }
    // Only the names are read, so data of any length passes; a name too long for its buffer is
    // passed over without hiding the hooks behind it.
    int found = 0;
    BOOL anyHook = FALSE;
    char classId[LISTED_NAME_SIZE];
    ForEachValueName(hooks, classId, sizeof(classId), [&](const char* name) {
        anyHook = TRUE;
        found += RecordHook(name, out);
    });
    if (!anyHook)
    {
        WriteMissingDefaultHook(out);
        ++found;
    }
    return found;
}
