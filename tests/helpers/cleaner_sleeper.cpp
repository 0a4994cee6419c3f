// Test helper: a program that does nothing but wait, for the cleaner tests that end a process by
// its image path (they run a copy of it from a folder of their own). Ends by itself after two
// minutes, so a failed test leaves nothing behind for long.
#include <windows.h>

int main()
{
    Sleep(120000);
    return 0;
}
