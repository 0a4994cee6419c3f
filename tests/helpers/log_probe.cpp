// Writes the overall log header into the current directory and ends, so a test can look at the
// header under another Windows version that Wine reports to this program.
#include <windows.h>

#include "app/overall_log.h"
#include "app/scan_panel.h"

namespace
{
class SilentPanel : public IScanPanel
{
public:
    void SetStatusText(const char*) override {}
    void SetCountText(const char*) override {}
    void SetProgressPos(int) override {}
    void SetStartButtonText(const char*) override {}
    void EnableDetails(BOOL) override {}
    void EnableCategoryControls(BOOL) override {}
    void EnableMoreButton(BOOL) override {}
    BOOL IsCategoryTicked(int) override { return FALSE; }
};
}

int main()
{
    SilentPanel panel;
    HANDLE log = WriteLogHeader(&panel);
    if (log == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(log);
    return 0;
}
