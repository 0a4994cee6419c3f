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
#include "tests/helpers/test_trusted_keys.h"

namespace
{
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

int main()
{
    return FwWinMain(&theApp, GetModuleHandleA(NULL), SW_SHOWNORMAL);
}
