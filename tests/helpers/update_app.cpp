// The real program, start-up and all, built for the online update tests: it trusts the tests'
// own signing key (tests/keys/test-public.pem) in addition to the makers' key, and after
// start-up writes the version text of the reference library it loaded to "loaded-version.txt"
// in the current directory. The shipped program is app/main.cpp, which trusts the makers' key
// only.
#include <windows.h>
#include <string.h>

#include "app/globals.h"
#include "app/sentrova_app.h"
#include "base/signature.h"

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

class CUpdateTestApp : public CSentrovaApp
{
public:
    BOOL InitInstance() override
    {
        if (!CSentrovaApp::InitInstance())
            return FALSE;
        HANDLE file = CreateFileA("loaded-version.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  NULL);
        if (file != INVALID_HANDLE_VALUE)
        {
            DWORD written = 0;
            WriteFile(file, g_szRefVersion, static_cast<DWORD>(strlen(g_szRefVersion)), &written, NULL);
            CloseHandle(file);
        }
        return TRUE;
    }
};

CUpdateTestApp theApp;
}

// Takes the place of the program's own list (base/trusted_keys.cpp) in this program only.
const CTrustedKeys& TrustedSigningKeys()
{
    static const CTrustedKey keys[] = {MakersSigningKey(), {"Sentrova tests", kTestKey}};
    static const CTrustedKeys trusted = {keys, 2};
    return trusted;
}

int main()
{
    return FwWinMain(&theApp, GetModuleHandleA(NULL), SW_SHOWNORMAL);
}
