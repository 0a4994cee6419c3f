#pragma once
// The reference component's interface: the verdict engine that judges every finding.
// Slot order after IDispatch is fixed; the server (refserver/) and every caller rely on it.

#include <windows.h>
#include <ole2.h>

// Sizes of the caller's out-buffers, in bytes. The component never writes past them.
enum
{
    REF_VERSION_SIZE = 50,
    REF_LONG_TEXT_SIZE = 260,   // CheckProcess, CheckService, CheckBrowserHelper
    REF_SHORT_TEXT_SIZE = 100   // CheckPort, CheckLSP, CheckAutoRun, CheckActiveX, CheckModule
};

// CheckModule answers.
enum
{
    REF_MODULE_NORMAL = 0,
    REF_MODULE_KEYLOGGER = 2,
    REF_MODULE_UNKNOWN = 3
};

// {B80D7484-92C7-453A-9151-827BD2D64BFF}
extern "C" const CLSID CLSID_SentrovaReference;
// {6F54ACE1-7001-4160-9866-3621268076F0}
extern "C" const IID IID_IReference;

struct IReference : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE GetVersion(char* versionOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckProcess(const char* processName, char* threatOut, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckService(const char* serviceName, int* flag, char* textOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckPort(int port, int isTcp, int isListening, int* flag, char* textOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckPortProcess(const char* processName, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckLSP(const char* providerName, int* flag, char* textOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckAutoRun(const char* valueName, const char* command, int* flag, char* textOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckPageUrl(const char* url, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckUrlPrefix(const char* prefixName, const char* prefix, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckBrowserHelper(const char* classId, char* textOut, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckActiveX(const char* classId, char* textOut, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckFileAssociation(const char* fileType, const char* openCommand, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckModule(const char* dllPath, int size, char* textOut, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckShellServiceObject(const char* valueName, const char* classId, const char* dllPath, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckSharedTask(const char* classId, const char* description, int* flag) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddNormalModule(const char* dllPath) = 0;
};
