#include "scan/searchhook_scanner.h"

#include <string.h>

#include "base/regutil.h"
#include "base/textout.h"
#include "scan/browser_common.h"

namespace
{
const char kSearchHooksKey[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
const char kDefaultSearchHook[] = "{CFBFAE00-17A6-11D0-99CB-00C04FD64497}";

void WriteMissingDefaultHook(CScanOutput& out)
{
    out.Log("%s\r\n\r\n", "Default UrlSearchHook Missing");
    out.Result("%s\r\n", "11");
}

// Records one hook; returns 1 when it is not the default hook.
int RecordHook(const char* classId, CScanOutput& out)
{
    char dllPath[CLASS_DLL_LIMIT + 1];
    ReadClassDllPath(classId, dllPath, sizeof(dllPath), TRUE);
    BOOL isDefault = IsDefaultSearchHook(classId);
    out.Log("Url Search Hook :%s\r\n", classId);
    out.Log("Dll Path        :%s\r\n", dllPath);
    out.Log("Normal          :%s\r\n\r\n", isDefault ? "Yes" : "No");
    out.Result("%d=%s=%s\r\n", isDefault ? 0 : 1, classId, dllPath);
    return isDefault ? 0 : 1;
}
}

BOOL IsDefaultSearchHook(const char* classId)
{
    return _stricmp(classId, kDefaultSearchHook) == 0;
}

int ScanUrlSearchHooks(HANDLE hLog)
{
    CResultFile result;
    if (!result.Create("ieurlsearchhook.tmp"))
        return 0;
    WriteSectionBanner(hLog, "All IE Url Search Hook");

    CScanOutput out(hLog, result.Handle());
    // Read access: a hook list the user may read but not change is still listed.
    CRegKey hooks;
    if (hooks.Open(HKEY_CURRENT_USER, kSearchHooksKey) != ERROR_SUCCESS)
    {
        WriteMissingDefaultHook(out);
        return 1;
    }
    int found = 0;
    BOOL anyHook = FALSE;
    CValueListing values(hooks, FALSE);
    while (values.Next())
    {
        anyHook = TRUE;
        found += RecordHook(values.Name(), out);
    }
    if (!anyHook)
    {
        WriteMissingDefaultHook(out);
        ++found;
    }
    return found;
}
