#pragma once
// For the test programs that need the customized cleaner component built for the tests
// (cleaner_testkey.dll, beside the program, which trusts the tests' key) rather than the
// registered one: created straight from the DLL, never through the registry.

#include <windows.h>
#include <objbase.h>
#include <string.h>

#include "cleaner/ICustomizedCleaner.h"

namespace test_cleaner
{
// The component from cleaner_testkey.dll beside this program, or NULL when it cannot be made.
inline ICustomizedCleaner* CreateComponent()
{
    typedef HRESULT(STDAPICALLTYPE * GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof(path));
    char* slash = strrchr(path, '\\');
    if (!slash)
        return NULL;
    lstrcpyA(slash + 1, "cleaner_testkey.dll");
    HMODULE module = LoadLibraryA(path);
    GetClassObjectFn getClassObject =
        module ? reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")))
               : NULL;
    IClassFactory* factory = NULL;
    if (!getClassObject ||
        FAILED(getClassObject(CLSID_CustomizedCleaner, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return NULL;
    ICustomizedCleaner* cleaner = NULL;
    factory->CreateInstance(NULL, IID_ICustomizedCleaner, reinterpret_cast<void**>(&cleaner));
    factory->Release();
    return cleaner;
}
}
