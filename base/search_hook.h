#pragma once
// Windows' own URL search hook: the one hook the scanner calls normal and the search hook page
// writes back when it is missing. Both must agree on it, so it is named once.

#include <windows.h>
#include <string.h>

const char kDefaultSearchHook[] = "{CFBFAE00-17A6-11D0-99CB-00C04FD64497}";

// TRUE for the class id of the Windows default URL search hook, in any case.
inline BOOL IsDefaultSearchHook(const char* classId)
{
    return _stricmp(classId, kDefaultSearchHook) == 0;
}
