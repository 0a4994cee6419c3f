// Exports of sentrova.dll, the reference component.

#include "comserver/ComServer.h"
#include "refserver/Reference.h"

// Acts on process attach alone: it passes the module instance to the COM server helpers and turns
// off the thread attach and detach calls.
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
    // The one class served here is CLSID_SentrovaReference, whose objects are made as CReference.
    return comserver::GetClassObject(classId, CLSID_SentrovaReference, comserver::CreateObject<CReference>, riid,
                                     object);
}

STDAPI DllCanUnloadNow()
{
    return comserver::CanUnloadNow();
}

STDAPI DllRegisterServer()
{
    return comserver::RegisterServer(CLSID_SentrovaReference, "Sentrova Reference");
}

STDAPI DllUnregisterServer()
{
    return comserver::UnregisterServer(CLSID_SentrovaReference);
}
