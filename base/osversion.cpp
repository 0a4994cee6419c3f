/*
 * Each test reads the version again through QueryVersion and compares its platform id and version
 * numbers. When GetVersionExA fails, the zeroed structure has no NT platform id, so IsWin9x then
 * returns TRUE.
 */
#include "base/osversion.h"

#include <string.h>

static OSVERSIONINFOA QueryVersion()
{
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    GetVersionExA(&info);
    return info;
}

BOOL IsWin9x()
{
    return QueryVersion().dwPlatformId != VER_PLATFORM_WIN32_NT;
}

BOOL IsWinNT4()
{
    OSVERSIONINFOA info = QueryVersion();
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion <= 4;
}

BOOL IsWin2000()
{
    OSVERSIONINFOA info = QueryVersion();
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion == 0;
}

BOOL IsWinXP()
{
    OSVERSIONINFOA info = QueryVersion();
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion == 1;
}
