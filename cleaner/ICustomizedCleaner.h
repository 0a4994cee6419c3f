#pragma once
// The customized cleaner component's interface. Slot order after IDispatch is fixed.

#include <windows.h>
#include <ole2.h>

enum
{
    CLEANER_INSTALL_ID_MAX = 38,   // characters of the installation identifier
    CLEANER_NAME_SIZE = 15         // bytes of the caller's name buffer
};

// Called once per progress message, on the thread that called RunCleaner. The result is ignored.
typedef int (*CleanerProgressFn)(const char* message);

// {38CED73E-5D59-42FF-88D7-0292D3138A75}
extern "C" const CLSID CLSID_CustomizedCleaner;
// {31E30401-3F08-422C-AD0F-C172BFA4F29F}
extern "C" const IID IID_ICustomizedCleaner;

struct ICustomizedCleaner : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE GetCleanerCount(const char* installId, LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCleanerIds(const char* installId, LONG* count, LONG* ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE RunCleaner(LONG cleanerId, CleanerProgressFn progress) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCleanerName(LONG cleanerId, char* nameOut) = 0;
};
