// The customized cleaner component as the tests load it: the shipped component's code
// (cleanerserver/, linked in by tests/CMakeLists.txt) with a list of trusted keys that adds the
// tests' own key (tests/keys/test-public.pem), and a stand-in for the system's file protection,
// which Wine does not have. The tests load it with LoadLibrary and DllGetClassObject; it is never
// registered. The shipped CustomizedCleaner.dll trusts the makers' key only.
#include <windows.h>
#include <string.h>

#include "base/signature.h"
#include "cleanerserver/cleaner_guard.h"

namespace
{
const char kTestKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEApV5DFIE3LKG/C0NrYbS3\n"
    "9VDT93MCdVlSOlhlm027hskhDB44hDi6lEYFWYMYtP1sx5bZ4PCkwwqyxMAIFWkT\n"
    "0GdGWCpkftqLGcGKRqBJE1P6OfFxJ3S3OagGcf4ssdN80wSUUGNonJxvuNrlzpi4\n"
    "mB5XjMhe1/37S/wrtZu9tOUfzVMZ2xRRSM8mWcm2tZFNzt1QkmyFSqtN7c1fBMME\n"
    "cCRXo8XRbvNCLR2sLxN4oGpW0QN6NKHib2Pyr3AovsLy4OGamZEynGQukrZnKxmA\n"
    "VxLsLGvIstxfNBP8+D4h+am97vEH8/36S7PWdgzpopwMeEsQgzZMciOyQ5TeXRdG\n"
    "zQIDAQAB\n"
    "-----END PUBLIC KEY-----\n"
    ;

char g_protectedFile[MAX_PATH];

// What Windows File Protection would answer if it protected this one file.
BOOL StandInFileProtection(const char* path)
{
    return g_protectedFile[0] && lstrcmpiA(path, g_protectedFile) == 0;
}
}

// Takes the place of the program's own list (base/trusted_keys.cpp) in this DLL only.
const CTrustedKeys& TrustedSigningKeys()
{
    static const CTrustedKey keys[] = {MakersSigningKey(), {"Sentrova tests", kTestKey}};
    static const CTrustedKeys trusted = {keys, 2};
    return trusted;
}

// Makes the system "protect" one file (its long path), or none with NULL.
extern "C" __declspec(dllexport) void CleanerTestProtectFile(const char* path)
{
    memset(g_protectedFile, 0, sizeof(g_protectedFile));
    if (path)
        lstrcpynA(g_protectedFile, path, sizeof(g_protectedFile));
    g_pfnSystemProtectsFile = StandInFileProtection;
}
