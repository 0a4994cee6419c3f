#pragma once
// What both in-process COM servers (sentrova.dll, CustomizedCleaner.dll) need around their
// one object: the module's lock count, the class factory, self-registration, and a base
// for a free-threaded dispatch object.

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <new>

namespace comserver
{

// The DLL's own module handle; set once from DllMain.
void SetModule(HMODULE module);
HMODULE Module();

// Live objects, factories and LockServer locks; DllCanUnloadNow answers from it.
void AddModuleRef();
void ReleaseModuleRef();
HRESULT CanUnloadNow();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into a buffer of at least 39 bytes.
const int kClassIdTextSize = 39;
void FormatClassId(REFCLSID classId, char* text, size_t size);

// HKEY_CLASSES_ROOT\CLSID\{id} with InprocServer32 = this DLL's full path and
// ThreadingModel "Both"; UnregisterServer removes that key again.
HRESULT RegisterServer(REFCLSID classId, const char* description);
HRESULT UnregisterServer(REFCLSID classId);

// Creates the server's object and asks it for riid.
typedef HRESULT (*CreateObjectFn)(REFIID riid, void** object);

// DllGetClassObject for a server with one class.
HRESULT GetClassObject(REFCLSID requested, REFCLSID served, CreateObjectFn create, REFIID riid,
                       void** object);

// IUnknown, a dispatch part without type information, and the aggregated free-threaded
// marshaler, so that a thread other than the creating one may call the object directly.
template <class TInterface>
class CFreeThreadedObject : public TInterface
{
public:
    explicit CFreeThreadedObject(REFIID interfaceId) : m_interfaceId(interfaceId) { AddModuleRef(); }
    virtual ~CFreeThreadedObject()
    {
        if (m_marshaler)
            m_marshaler->Release();
        ReleaseModuleRef();
    }
    CFreeThreadedObject(const CFreeThreadedObject&) = delete;
    CFreeThreadedObject& operator=(const CFreeThreadedObject&) = delete;

    HRESULT CreateMarshaler()
    {
        return CoCreateFreeThreadedMarshaler(static_cast<IUnknown*>(this), &m_marshaler);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, m_interfaceId))
        {
            *object = static_cast<TInterface*>(this);
            this->AddRef();
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IMarshal) && m_marshaler)
            return m_marshaler->QueryInterface(riid, object);
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG references = InterlockedDecrement(&m_references);
        if (references == 0)
            delete this;
        return static_cast<ULONG>(references);
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

private:
    LONG m_references = 1;
    const IID& m_interfaceId;
    IUnknown* m_marshaler = nullptr;
};

// Creates TObject, lets it set itself up (TObject::Initialize() -> HRESULT) and hands out riid.
template <class TObject>
HRESULT CreateObject(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    TObject* created = new (std::nothrow) TObject();
    if (!created)
        return E_OUTOFMEMORY;
    HRESULT result = created->CreateMarshaler();
    if (SUCCEEDED(result))
        result = created->Initialize();
    if (SUCCEEDED(result))
        result = created->QueryInterface(riid, object);
    created->Release();
    return result;
}

}  // namespace comserver
