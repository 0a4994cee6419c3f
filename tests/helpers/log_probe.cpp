// Writes the overall log header into the current directory and ends, so a test can look at the
// header under another Windows version that Wine reports to this program.
#include <windows.h>

#include "app/overall_log.h"
#include "tests/null_scan_panel.h"

int main()
{
    CNullScanPanel panel;
    return WriteLogHeader(&panel) == INVALID_HANDLE_VALUE ? 1 : 0;
}
