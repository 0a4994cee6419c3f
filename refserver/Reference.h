#pragma once
// The reference component's object: judges findings by the built-in definitions and the
// user's local extra definitions.

#include "comserver/ComServer.h"
#include "reference/IReference.h"
#include "refserver/definitions.h"

#include <string>
#include <vector>

// Where the component keeps its settings, below HKEY_CURRENT_USER.
#define REFERENCE_SETTINGS_KEY "Software\\Sentrova\\Reference"
#define REFERENCE_EXTRA_DEFINITIONS_VALUE "ExtraDefinitions"
#define REFERENCE_NORMAL_MODULES_KEY "Software\\Sentrova\\Reference\\NormalModules"

class CReference : public comserver::CFreeThreadedObject<IReference>
{
public:
    CReference();
    ~CReference() override;
    CReference(const CReference&) = delete;
    CReference& operator=(const CReference&) = delete;

    // Loads the definitions and the normal modules once, at creation.
    HRESULT Initialize();

    STDMETHODIMP GetVersion(char* versionOut) override;
    STDMETHODIMP CheckProcess(const char* processName, char* threatOut, int* flag) override;
    STDMETHODIMP CheckService(const char* serviceName, int* flag, char* textOut) override;
    STDMETHODIMP CheckPort(int port, int isTcp, int isListening, int* flag, char* textOut) override;
    STDMETHODIMP CheckPortProcess(const char* processName, int* flag) override;
    STDMETHODIMP CheckLSP(const char* providerName, int* flag, char* textOut) override;
    STDMETHODIMP CheckAutoRun(const char* valueName, const char* command, int* flag, char* textOut) override;
    STDMETHODIMP CheckPageUrl(const char* url, int* flag) override;
    STDMETHODIMP CheckUrlPrefix(const char* prefixName, const char* prefix, int* flag) override;
    STDMETHODIMP CheckBrowserHelper(const char* classId, char* textOut, int* flag) override;
    STDMETHODIMP CheckActiveX(const char* classId, char* textOut, int* flag) override;
    STDMETHODIMP CheckFileAssociation(const char* fileType, const char* openCommand, int* flag) override;
    STDMETHODIMP CheckModule(const char* dllPath, int size, char* textOut, int* flag) override;
    STDMETHODIMP CheckShellServiceObject(const char* valueName, const char* classId, const char* dllPath,
                                         int* flag) override;
    STDMETHODIMP CheckSharedTask(const char* classId, const char* description, int* flag) override;
    STDMETHODIMP AddNormalModule(const char* dllPath) override;

private:
    HRESULT LoadBuiltInDefinitions();
    void LoadExtraDefinitions();
    void LoadNormalModules();
    void LoadSystemFolders();
    bool IsNormalModule(const char* dllPath);

    std::string m_version;
    // Extra rules first, then the built-in ones: the first match wins.
    std::vector<refdefs::Rule> m_rules;
    std::string m_windowsFolder;
    std::vector<std::string> m_systemFolders;   // Windows, system and 32-bit system folder
    std::vector<std::string> m_ownModules;      // this DLL and the cleaner component beside it
    // Modules declared normal; AddNormalModule may run on another thread than a check.
    std::vector<std::string> m_normalModules;
    CRITICAL_SECTION m_normalModulesLock;
};
