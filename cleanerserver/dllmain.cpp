// Exports of CustomizedCleaner.dll, the customized cleaner component.

#include "cleanerserver/CustomizedCleaner.h"
#include "comserver/ComServer.h"

// Hands the module handle to comserver when the DLL is loaded into a process, and turns off the
// per-thread attach and detach calls, which this DllMain does not handle.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        comserver::SetModule(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID riid, LPVOID* object)
{
    // Only CLSID_CustomizedCleaner is named here. The requested id and the factory that makes a
    // CCustomizedCleaner both go to comserver::GetClassObject.
    return comserver::GetClassObject(classId, CLSID_CustomizedCleaner, comserver::CreateObject<CCustomizedCleaner>,
                                     riid, object);
}

STDAPI DllCanUnloadNow()
{
    return comserver::CanUnloadNow();
}

STDAPI DllRegisterServer()
{
    return comserver::RegisterServer(CLSID_CustomizedCleaner, "CustomizedCleaner");
}

STDAPI DllUnregisterServer()
{
    return comserver::UnregisterServer(CLSID_CustomizedCleaner);
}
