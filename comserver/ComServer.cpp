/*
 * Keeps a process-wide count of live objects, class factories and LockServer locks, which
 * CanUnloadNow reads, and supplies the class-object and registration entry points for a server
 * with one class. GetClassObject checks the requested CLSID against the served one, builds a
 * CClassFactory around the create function and hands out the requested interface; the factory's
 * CreateInstance then calls that function. RegisterServer and UnregisterServer write and remove
 * HKEY_CLASSES_ROOT\CLSID\{id} and its InprocServer32 subkey. RegisterServer finds the DLL's path
 * through the handle stored by SetModule, so SetModule must run first.
 */
#include "comserver/ComServer.h"

#include "base/regutil.h"

#include <cstdio>
#include <cstring>

namespace comserver
{
namespace
{

// Null until SetModule runs; GetModuleFileNameA given a null handle reports the executable's path
// instead of this module's.
HMODULE g_module = nullptr;
// CanUnloadNow answers S_OK only at zero, so each AddModuleRef needs a matching ReleaseModuleRef.
LONG g_moduleReferences = 0;

// Counts toward the module references from construction to destruction, so CanUnloadNow reports
// S_FALSE while any factory is alive.
class CClassFactory : public IClassFactory
{
public:
    explicit CClassFactory(CreateObjectFn create) : m_create(create) { AddModuleRef(); }
    virtual ~CClassFactory() { ReleaseModuleRef(); }
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        // The out pointer is cleared before any other check, so every failure after E_POINTER
        // leaves the caller holding null.
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The returned count is the value after the decrement, so 0 means the factory has just
        // deleted itself.
        LONG references = InterlockedDecrement(&m_references);
        if (references == 0)
            delete this;
        return static_cast<ULONG>(references);
    }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Aggregation is refused; only a null outer reaches the create function.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_create(riid, object);
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        // Each LockServer(TRUE) must be paired with LockServer(FALSE) before CanUnloadNow can
        // report S_OK.
        if (lock)
            AddModuleRef();
        else
            ReleaseModuleRef();
        return S_OK;
    }

private:
    // Starts at 1 for the creator; GetClassObject's QueryInterface raises it to 2 and its Release
    // lowers it to 1, leaving the caller with the only reference.
    LONG m_references = 1;
    CreateObjectFn m_create;
};

// Default value of a key below HKEY_CLASSES_ROOT, and optionally one named value.
HRESULT WriteClassesKey(const char* path, const char* defaultValue, const char* name, const char* value)
{
    CRegKey key;
    // Any of the three failing writes becomes SELFREG_E_CLASS; values written before the failure
    // stay in place.
    if (key.Create(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    if (key.SetString(nullptr, defaultValue) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    // The named value is written only when name is non-null.
    if (name && key.SetString(name, value) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    return S_OK;
}

}  // namespace

void SetModule(HMODULE module)
{
    g_module = module;
}

HMODULE Module()
{
    return g_module;
}

void AddModuleRef()
{
    InterlockedIncrement(&g_moduleReferences);
}

void ReleaseModuleRef()
{
    InterlockedDecrement(&g_moduleReferences);
}

HRESULT CanUnloadNow()
{
    // Comparing 0 with 0 never changes the count but reads it atomically.
    return InterlockedCompareExchange(&g_moduleReferences, 0, 0) == 0 ? S_OK : S_FALSE;
}

void FormatClassId(REFCLSID classId, char* text, size_t size)
{
    // Data1 gives 8 hex digits, Data2 and Data3 give 4 each, and Data4 gives 2 + 12; with dashes
    // and braces that is 38 characters plus the terminator, hence kClassIdTextSize 39.
    std::snprintf(text, size, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(classId.Data1), classId.Data2, classId.Data3, classId.Data4[0],
                  classId.Data4[1], classId.Data4[2], classId.Data4[3], classId.Data4[4], classId.Data4[5],
                  classId.Data4[6], classId.Data4[7]);
}

HRESULT RegisterServer(REFCLSID classId, const char* description)
{
    char modulePath[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(g_module, modulePath, sizeof(modulePath));
    // A length of MAX_PATH or more means the path was cut, so it is not registered.
    if (length == 0 || length >= sizeof(modulePath))
        return SELFREG_E_CLASS;

    char classIdText[kClassIdTextSize] = {};
    FormatClassId(classId, classIdText, sizeof(classIdText));
    // "CLSID\" and 38 characters make 44 bytes with the terminator; adding "\InprocServer32" makes
    // 60, within 80.
    char classPath[64] = {};
    std::snprintf(classPath, sizeof(classPath), "CLSID\\%s", classIdText);
    char serverPath[80] = {};
    std::snprintf(serverPath, sizeof(serverPath), "CLSID\\%s\\InprocServer32", classIdText);

    // The class key takes the description as its default value; the server subkey is written only
    // when that succeeds.
    HRESULT result = WriteClassesKey(classPath, description, nullptr, nullptr);
    if (SUCCEEDED(result))
        result = WriteClassesKey(serverPath, modulePath, "ThreadingModel", "Both");
    return result;
}

HRESULT UnregisterServer(REFCLSID classId)
{
    char classIdText[kClassIdTextSize] = {};
    FormatClassId(classId, classIdText, sizeof(classIdText));
    CRegKey classKey;
    char classPath[64] = {};
    std::snprintf(classPath, sizeof(classPath), "CLSID\\%s", classIdText);
    // A missing class key means nothing is registered, which counts as success.
    LONG opened = classKey.Open(HKEY_CLASSES_ROOT, classPath, KEY_ALL_ACCESS);
    if (opened == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (opened != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    // RegDeleteKeyA deletes only keys without subkeys, so InprocServer32 goes first and the class
    // key after the handle to it is closed.
    LONG deleted = RegDeleteKeyA(classKey, "InprocServer32");
    classKey.Close();
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
        return SELFREG_E_CLASS;
    deleted = RegDeleteKeyA(HKEY_CLASSES_ROOT, classPath);
    return (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) ? S_OK : SELFREG_E_CLASS;
}

HRESULT GetClassObject(REFCLSID requested, REFCLSID served, CreateObjectFn create, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(requested, served))
        return CLASS_E_CLASSNOTAVAILABLE;
    // With nothrow, a failed allocation becomes E_OUTOFMEMORY instead of an exception.
    CClassFactory* factory = new (std::nothrow) CClassFactory(create);
    if (!factory)
        return E_OUTOFMEMORY;
    HRESULT result = factory->QueryInterface(riid, object);
    // Drops the construction reference: on success the caller's reference keeps the factory alive,
    // and on failure it is deleted here.
    factory->Release();
    return result;
}

}  // namespace comserver
