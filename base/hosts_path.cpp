/*
 * Builds the hosts file path from the Windows folder, refusing a truncated Windows folder or a
 * result that would not fit in size bytes with its terminating NUL.
 */
#include "base/hosts_path.h"

#include <string.h>

#include "base/osversion.h"
#include "base/textout.h"

BOOL GetHostsFilePath(char* path, size_t size)
{
    char windows[MAX_PATH] = {0};
    UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
    if (length == 0 || length >= sizeof(windows))
        return FALSE;
    const char* relative = IsWin9x() ? "\\hosts" : "\\system32\\drivers\\etc\\hosts";
    if (strlen(windows) + strlen(relative) >= size)
        return FALSE;
    FormatText(path, size, "%s%s", windows, relative);
    return TRUE;
}
