/*
 * Creates a COM object from a library in the program's own folder through that library's class
 * factory, bypassing the registry.
 */
#include "app/portable_components.h"

#include <string.h>

#include "base/textout.h"
#include "base/trace.h"

HRESULT CreateComponentBesideProgram(const char* libraryName, REFCLSID clsid, REFIID iid, void** object)
{
    *object = NULL;
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof(path));
    // GetModuleFileNameA returns the buffer size when it truncates. A length of MAX_PATH therefore
    // counts as failure, as do zero and a path without a backslash.
    char* slash = length > 0 && length < sizeof(path) ? strrchr(path, '\\') : NULL;
    if (!slash)
        return REGDB_E_CLASSNOTREG;
    // folderLength includes the backslash, e.g. 7 for "C:\App\x.exe"; the library name then
    // overwrites "x.exe" in place.
    size_t folderLength = static_cast<size_t>(slash - path) + 1;
    if (folderLength + strlen(libraryName) >= sizeof(path))
        return REGDB_E_CLASSNOTREG;
    CopyText(slash + 1, sizeof(path) - folderLength, libraryName);

    HMODULE library = LoadLibraryA(path);
    if (!library)
        return REGDB_E_CLASSNOTREG;
    typedef HRESULT(STDAPICALLTYPE * GetClassObjectFn)(REFCLSID, REFIID, void**);
    GetClassObjectFn getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetClassObject")));
    IClassFactory* factory = NULL;
    HRESULT hr = getClassObject ? getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))
                                : REGDB_E_CLASSNOTREG;
    if (SUCCEEDED(hr) && factory)
    {
        hr = factory->CreateInstance(NULL, iid, object);
        factory->Release();
    }
    // On any failure the library is freed again. A success that yields no object is reported as
    // E_NOINTERFACE.
    if (FAILED(hr) || !*object)
    {
        SV_TRACE("start-up: %s beside the program did not give its component (0x%08lx)", path,
                 static_cast<unsigned long>(hr));
        *object = NULL;
        FreeLibrary(library);
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    SV_TRACE("start-up: unregistered component loaded from %s", path);
    return hr;
}
