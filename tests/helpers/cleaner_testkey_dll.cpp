// The customized cleaner component as the tests load it: the shipped component's code
// (cleanerserver/, linked in by tests/CMakeLists.txt) with a list of trusted keys that adds the
// tests' own key (tests/keys/test-public.pem), and a stand-in for the system's file protection,
// which Wine does not have. The tests load it with LoadLibrary and DllGetClassObject; it is never
// registered. The shipped CustomizedCleaner.dll trusts the makers' key only.
#include <windows.h>
#include <string.h>

#include "base/signature.h"
#include "cleanerserver/cleaner_guard.h"
#include "tests/helpers/test_trusted_keys.h"

namespace
{
char g_protectedFile[MAX_PATH];

// What Windows File Protection would answer if it protected this one file.
BOOL StandInFileProtection(const char* path)
{
    return g_protectedFile[0] && lstrcmpiA(path, g_protectedFile) == 0;
}
}

// Makes the system "protect" one file (its long path), or none with NULL.
extern "C" __declspec(dllexport) void CleanerTestProtectFile(const char* path)
{
    memset(g_protectedFile, 0, sizeof(g_protectedFile));
    if (path)
        lstrcpynA(g_protectedFile, path, sizeof(g_protectedFile));
    g_pfnSystemProtectsFile = StandInFileProtection;
}
