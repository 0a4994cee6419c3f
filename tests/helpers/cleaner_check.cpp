// Test helper: what the customized cleaner component built for the tests (cleaner_testkey.dll,
// beside this program) makes of the "Cleaners" folder for one installation. Prints one line per
// listed cleaner ("ID NAME"), then runs every cleaner that may run and prints its messages.
//   cleaner_check.exe INSTALLATION-ID
// Used by tests/cleaner_tool_check.sh to show that what the makers' tool writes runs.
#include <windows.h>
#include <objbase.h>
#include <stdio.h>

#include <vector>

#include "cleaner/ICustomizedCleaner.h"
#include "tests/helpers/test_cleaner.h"

namespace
{
int PrintMessage(const char* message)
{
    printf("  %s\n", message);
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: cleaner_check INSTALLATION-ID\n");
        return 2;
    }
    CoInitialize(NULL);
    ICustomizedCleaner* cleaner = test_cleaner::CreateComponent();
    if (!cleaner)
    {
        fprintf(stderr, "cleaner_check: cannot create the component\n");
        return 1;
    }
    LONG count = 0;
    cleaner->GetCleanerCount(argv[1], &count);
    std::vector<LONG> ids(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0)
        cleaner->GetCleanerIds(argv[1], &count, ids.data());
    for (LONG i = 0; i < count; ++i)
    {
        char name[CLEANER_NAME_SIZE] = {0};
        cleaner->GetCleanerName(ids[static_cast<size_t>(i)], name);
        printf("%ld %s\n", static_cast<long>(ids[static_cast<size_t>(i)]), name);
    }
    for (LONG i = 0; i < count; ++i)
    {
        if (ids[static_cast<size_t>(i)] > 0)
            cleaner->RunCleaner(ids[static_cast<size_t>(i)], PrintMessage);
    }
    fflush(stdout);
    cleaner->Release();
    CoUninitialize();
    return 0;
}
