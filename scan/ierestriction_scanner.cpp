#include "scan/ierestriction_scanner.h"

#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "scan/browser_common.h"

namespace
{
const char kControlPanelPolicy[] = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";

// Examined in this order; each value of 1 is one restriction.
const char* const kRestrictionNames[] = {
    "GeneralTab", "SecurityTab", "ContentTab", "ConnectionsTab",
    "ProgramsTab", "AdvancedTab", "HomePage", "Messaging",
};

// TRUE when the value's data fits four bytes and reads as the number 1, whatever its type.
BOOL IsRestrictionOn(HKEY key, const char* name)
{
    DWORD number = 0;
    DWORD size = sizeof(number);
    LONG result = RegQueryValueExA(key, name, NULL, NULL, reinterpret_cast<BYTE*>(&number), &size);
    return result == ERROR_SUCCESS && number == 1;
}
}

int ScanIERestrictions(HANDLE hLog)
{
    CResultFile result;
    if (!result.Create("ierestriction.tmp"))
    {
        SV_TRACE("ierestriction: ierestriction.tmp not created (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "All IE Restrictions");

    // Read access suffices and keeps the scan working for users without administrator rights.
    CRegKey policy;
    LONG opened = policy.Open(HKEY_CURRENT_USER, kControlPanelPolicy);
    if (opened != ERROR_SUCCESS)
    {
        SV_TRACE("ierestriction: HKCU\\%s not opened (error %ld)", kControlPanelPolicy, opened);
        return 0;
    }

    CScanOutput out(hLog, result.Handle());
    int found = 0;
    for (size_t i = 0; i < ARRAYSIZE(kRestrictionNames); ++i)
    {
        if (!IsRestrictionOn(policy, kRestrictionNames[i]))
            continue;
        out.Log("Restriction  :%s\r\n", kRestrictionNames[i]);
        out.Log("Status       :%s\r\n\r\n", "Disabled");
        out.Result("0=%s\r\n", kRestrictionNames[i]);
        ++found;
    }
    return found;
}
