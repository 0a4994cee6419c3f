/*
 * Serves verdicts from the definitions rules and the user's own lists, behind the IReference
 * methods. Initialize loads the built-in rules from the module's resource, puts the user's extra
 * rules in front of them, then reads the declared-normal modules from the registry and gathers the
 * system folders and this component's own file paths. Each check method first rejects null inputs
 * with E_POINTER, then asks one refdefs matcher for the first matching rule of its kind, and
 * Answer copies that rule's flag and text out. CheckModule and AddNormalModule share the
 * normal-module list under a critical section; the other members are written only by the Load
 * methods that Initialize calls.
 */
#include "refserver/Reference.h"

#include "refserver/refresource.h"
#include "base/handles.h"
#include "base/lineio.h"
#include "base/regutil.h"
#include "base/text.h"

#include <cstring>

namespace
{

// Local extra definitions larger than this are not read: they are a few test or site rules.
const DWORD kMaxExtraDefinitionsSize = 1024 * 1024;

// A rule's verdict into the caller's flag and text; no rule leaves both untouched.
HRESULT Answer(const refdefs::Rule* rule, int* flag, char* textOut, size_t textSize)
{
    // No match returns S_OK and leaves the caller's flag and text as they were. Checks with no
    // text output pass null and a size of 0.
    if (rule)
    {
        *flag = rule->flag;
        CopyText(textOut, textSize, rule->text.c_str());
    }
    return S_OK;
}

// Cuts at the last backslash, so "C:\Windows\System32\x.dll" gives "C:\Windows\System32". A bare
// file name gives an empty string, which matches no system folder.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Strips every trailing backslash, so "C:\" becomes "C:". This keeps these folders in the same
// form as FolderOf's results, which CheckModule compares them with.
std::string WithoutTrailingBackslash(const char* folder)
{
    std::string text(folder);
    while (!text.empty() && text.back() == '\\')
        text.pop_back();
    return text;
}

// Compares whole strings without regard to case; ".." segments and forward slashes are not
// normalized.
bool SamePath(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

typedef UINT(WINAPI* GetSystemWow64DirectoryFn)(LPSTR, UINT);

// The 32-bit system folder of a 64-bit Windows; absent (and not needed) elsewhere, and the
// function itself is missing on older systems.
std::string SystemWow64Folder()
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Looked up at run time, so the DLL still loads on systems whose kernel32 lacks the export.
    FARPROC proc = kernel ? GetProcAddress(kernel, "GetSystemWow64DirectoryA") : nullptr;
    if (!proc)
        return std::string();
    GetSystemWow64DirectoryFn getFolder =
        reinterpret_cast<GetSystemWow64DirectoryFn>(reinterpret_cast<void (*)(void)>(proc));
    char folder[MAX_PATH] = {};
    UINT length = getFolder(folder, sizeof(folder));
    // Zero means the call failed; a length at or above the buffer size means the buffer was too
    // small, so no folder is used.
    if (length == 0 || length >= sizeof(folder))
        return std::string();
    return WithoutTrailingBackslash(folder);
}

}  // namespace

CReference::CReference() : comserver::CFreeThreadedObject<IReference>(IID_IReference)
{
    // Created here so that the lock already exists when Initialize fills the normal-module list.
    InitializeCriticalSection(&m_normalModulesLock);
}

CReference::~CReference()
{
    DeleteCriticalSection(&m_normalModulesLock);
}

HRESULT CReference::Initialize()
{
    // Only the built-in rules are required; the extra rules, normal modules and folders are each
    // skipped quietly when they cannot be read.
    HRESULT result = LoadBuiltInDefinitions();
    if (FAILED(result))
        return result;
    // Must run after the built-in load, since it inserts its rules in front of those already in
    // m_rules.
    LoadExtraDefinitions();
    LoadNormalModules();
    LoadSystemFolders();
    return S_OK;
}

HRESULT CReference::LoadBuiltInDefinitions()
{
    HMODULE module = comserver::Module();
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(IDR_DEFINITIONS), RT_RCDATA);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!data)
        return E_UNEXPECTED;
    // Resource data are not NUL-terminated, so the length comes from SizeofResource.
    std::string text(data, SizeofResource(module, resource));

    // The build has checked these definitions; a component whose own data do not read
    // cannot judge anything and must not pretend to.
    refdefs::Definitions builtIn;
    std::vector<refdefs::DefinitionError> errors;
    // Required mode also fails a file without a version= line, and only in this mode does the
    // parser store the version text that GetVersion reports.
    if (!refdefs::ParseDefinitions(text, refdefs::VersionLine::Required, builtIn, errors))
        return E_UNEXPECTED;
    m_version = builtIn.version;
    m_rules.insert(m_rules.end(), builtIn.rules.begin(), builtIn.rules.end());
    return S_OK;
}

void CReference::LoadExtraDefinitions()
{
    CRegKey key;
    // A missing settings key simply means there are no extra rules.
    if (key.Open(HKEY_CURRENT_USER, REFERENCE_SETTINGS_KEY) != ERROR_SUCCESS)
        return;
    char path[MAX_PATH] = {};
    DWORD type = 0;
    // Only a REG_SZ value is taken as the file's path; any other value type is ignored.
    if (key.QueryString(REFERENCE_EXTRA_DEFINITIONS_VALUE, path, sizeof(path), &type) != ERROR_SUCCESS ||
        type != REG_SZ)
        return;

    std::string text;
    DWORD error = 0;
    // A file that cannot be read, or one larger than kMaxExtraDefinitionsSize, adds nothing.
    if (!ReadWholeFile(path, FILE_SHARE_READ, kMaxExtraDefinitionsSize, &text, &error))
        return;
    // Local rules are not checked by any build: lines that cannot be used are left out.
    refdefs::Definitions extra;
    std::vector<refdefs::DefinitionError> ignored;
    // Rules from good lines are kept even when other lines fail. A missing or wrong header yields
    // no rules, and in Optional mode a version= line is checked but not stored.
    refdefs::ParseDefinitions(text, refdefs::VersionLine::Optional, extra, ignored);
    // Inserted at the front, so the first-match search sees a local rule before any built-in rule
    // for the same subject.
    m_rules.insert(m_rules.begin(), extra.rules.begin(), extra.rules.end());
}

void CReference::LoadNormalModules()
{
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, REFERENCE_NORMAL_MODULES_KEY) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index)
    {
        char name[MAX_PATH] = {};
        char path[MAX_PATH] = {};
        DWORD nameSize = sizeof(name);
        // One byte short of the buffer: the buffer starts zeroed, so the path stays NUL-terminated
        // even when the registry data have no terminator.
        DWORD pathSize = sizeof(path) - 1;
        DWORD type = 0;
        LONG result = RegEnumValueA(key, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(path),
                                    &pathSize);
        if (result == ERROR_MORE_DATA)
            continue;   // not one of ours: no path is that long
        // Ends at the first other result, normally the one reporting that no values are left.
        if (result != ERROR_SUCCESS)
            break;
        // Only the value's data are used; AddNormalModule writes the path as both the name and the
        // data.
        if (type == REG_SZ && path[0] != '\0')
            m_normalModules.push_back(path);
    }
}

void CReference::LoadSystemFolders()
{
    char folder[MAX_PATH] = {};
    // The Windows folder is also kept apart in m_windowsFolder, which file-association checks use
    // to expand %SystemRoot% and %windir%.
    UINT length = GetWindowsDirectoryA(folder, sizeof(folder));
    if (length > 0 && length < sizeof(folder))
    {
        m_windowsFolder = WithoutTrailingBackslash(folder);
        m_systemFolders.push_back(m_windowsFolder);
    }
    length = GetSystemDirectoryA(folder, sizeof(folder));
    if (length > 0 && length < sizeof(folder))
        m_systemFolders.push_back(WithoutTrailingBackslash(folder));
    std::string wow64Folder = SystemWow64Folder();
    if (!wow64Folder.empty())
        m_systemFolders.push_back(wow64Folder);

    char ownPath[MAX_PATH] = {};
    DWORD ownLength = GetModuleFileNameA(comserver::Module(), ownPath, sizeof(ownPath));
    if (ownLength > 0 && ownLength < sizeof(ownPath))
    {
        m_ownModules.push_back(ownPath);
        // The cleaner component is expected beside this DLL, in the same folder.
        m_ownModules.push_back(FolderOf(ownPath) + "\\CustomizedCleaner.dll");
    }
}

bool CReference::IsNormalModule(const char* dllPath)
{
    std::string path(dllPath);
    // Held while reading, because AddNormalModule may append on another thread and a vector that
    // grows moves its strings.
    EnterCriticalSection(&m_normalModulesLock);
    bool listed = false;
    for (const std::string& normal : m_normalModules)
        listed = listed || SamePath(normal, path);
    LeaveCriticalSection(&m_normalModulesLock);
    return listed;
}

STDMETHODIMP CReference::GetVersion(char* versionOut)
{
    if (!versionOut)
        return E_POINTER;
    CopyText(versionOut, REF_VERSION_SIZE, m_version.c_str());
    return S_OK;
}

STDMETHODIMP CReference::CheckProcess(const char* processName, char* threatOut, int* flag)
{
    if (!processName || !flag)
        return E_POINTER;
    return Answer(refdefs::MatchFile(m_rules, refdefs::RuleKind::Process, processName), flag, threatOut,
                  REF_LONG_TEXT_SIZE);
}

STDMETHODIMP CReference::CheckService(const char* serviceName, int* flag, char* textOut)
{
    if (!serviceName || !flag)
        return E_POINTER;
    return Answer(refdefs::MatchName(m_rules, refdefs::RuleKind::Service, serviceName), flag, textOut,
                  REF_LONG_TEXT_SIZE);
}

STDMETHODIMP CReference::CheckPort(int port, int isTcp, int isListening, int* flag, char* textOut)
{
    if (!flag)
        return E_POINTER;
    // Any nonzero int counts as true, so a caller may pass 1 or -1.
    return Answer(refdefs::MatchPort(m_rules, port, isTcp != 0, isListening != 0), flag, textOut,
                  REF_SHORT_TEXT_SIZE);
}

STDMETHODIMP CReference::CheckPortProcess(const char* processName, int* flag)
{
    if (!processName || !flag)
        return E_POINTER;
    // Only the flag is answered, so no text buffer is passed to Answer.
    return Answer(refdefs::MatchFile(m_rules, refdefs::RuleKind::PortProcess, processName), flag, nullptr, 0);
}

STDMETHODIMP CReference::CheckLSP(const char* providerName, int* flag, char* textOut)
{
    if (!providerName || !flag)
        return E_POINTER;
    return Answer(refdefs::MatchName(m_rules, refdefs::RuleKind::Lsp, providerName), flag, textOut,
                  REF_SHORT_TEXT_SIZE);
}

STDMETHODIMP CReference::CheckAutoRun(const char* valueName, const char* command, int* flag, char* textOut)
{
    if (!valueName || !command || !flag)
        return E_POINTER;
    // One pass tests autorun rules against the command and autorunname rules against the value
    // name, so rule order decides which of the two wins.
    return Answer(refdefs::MatchAutoRun(m_rules, valueName, command), flag, textOut, REF_SHORT_TEXT_SIZE);
}

STDMETHODIMP CReference::CheckPageUrl(const char* url, int* flag)
{
    if (!url || !flag)
        return E_POINTER;
    return Answer(refdefs::MatchName(m_rules, refdefs::RuleKind::Page, url), flag, nullptr, 0);
}

STDMETHODIMP CReference::CheckUrlPrefix(const char* prefixName, const char* prefix, int* flag)
{
    if (!prefixName || !prefix || !flag)
        return E_POINTER;
    // Flags only a prefix name that has rules when none of them expects this value. Values are
    // compared after case folding.
    return Answer(refdefs::MatchUnexpected(m_rules, refdefs::RuleKind::Prefix, prefixName, prefix, m_windowsFolder),
                  flag, nullptr, 0);
}

STDMETHODIMP CReference::CheckBrowserHelper(const char* classId, char* textOut, int* flag)
{
    if (!classId || !flag)
        return E_POINTER;
    return Answer(refdefs::MatchClassId(m_rules, refdefs::RuleKind::Helper, classId), flag, textOut,
                  REF_LONG_TEXT_SIZE);
}

STDMETHODIMP CReference::CheckActiveX(const char* classId, char* textOut, int* flag)
{
    if (!classId || !flag)
        return E_POINTER;
    return Answer(refdefs::MatchClassId(m_rules, refdefs::RuleKind::ActiveX, classId), flag, textOut,
                  REF_SHORT_TEXT_SIZE);
}

STDMETHODIMP CReference::CheckFileAssociation(const char* fileType, const char* openCommand, int* flag)
{
    if (!fileType || !openCommand || !flag)
        return E_POINTER;
    // For file associations, both commands are compared after %SystemRoot% and %windir% are
    // expanded to m_windowsFolder, quotes are dropped and blanks are collapsed.
    return Answer(
        refdefs::MatchUnexpected(m_rules, refdefs::RuleKind::FileAssoc, fileType, openCommand, m_windowsFolder),
        flag, nullptr, 0);
}

// The keystroke test asks about every DLL of our own process. What the user declared normal
// stays normal; then a module rule decides (2 keyboard logger, 0 known good, ...); the
// system's own folders and this component's files are normal; anything else is not known.
STDMETHODIMP CReference::CheckModule(const char* dllPath, int, char* textOut, int* flag)
{
    if (!dllPath || !flag)
        return E_POINTER;
    // The user's list comes before every rule, so not even a keylogger rule can flag a module
    // declared normal.
    if (IsNormalModule(dllPath))
    {
        *flag = REF_MODULE_NORMAL;
        return S_OK;
    }
    const refdefs::Rule* rule = refdefs::MatchFile(m_rules, refdefs::RuleKind::Module, dllPath);
    // A module rule may give 0 for known-good as well as 2 for keylogger.
    if (rule)
        return Answer(rule, flag, textOut, REF_SHORT_TEXT_SIZE);

    std::string path(dllPath);
    // Only the file's own folder counts: "C:\Windows\System32\drivers\x.dll" has the folder
    // "...\drivers", which equals no entry, so it is unknown unless it is one of this component's
    // own files.
    std::string folder = FolderOf(path);
    bool isOwn = false;
    for (const std::string& own : m_ownModules)
        isOwn = isOwn || SamePath(own, path);
    bool inSystemFolder = false;
    for (const std::string& systemFolder : m_systemFolders)
        inSystemFolder = inSystemFolder || SamePath(systemFolder, folder);
    *flag = (isOwn || inSystemFolder) ? REF_MODULE_NORMAL : REF_MODULE_UNKNOWN;
    return S_OK;
}

STDMETHODIMP CReference::CheckShellServiceObject(const char*, const char* classId, const char* dllPath, int* flag)
{
    if (!classId || !flag)
        return E_POINTER;
    // The scanner passes an empty path when the class has no server registered.
    return Answer(refdefs::MatchShellServiceObject(m_rules, classId, dllPath ? dllPath : ""), flag, nullptr, 0);
}

// The description is not used; only the class id is matched.
STDMETHODIMP CReference::CheckSharedTask(const char* classId, const char*, int* flag)
{
    if (!classId || !flag)
        return E_POINTER;
    return Answer(refdefs::MatchClassId(m_rules, refdefs::RuleKind::SharedTask, classId), flag, nullptr, 0);
}

STDMETHODIMP CReference::AddNormalModule(const char* dllPath)
{
    if (!dllPath)
        return E_POINTER;
    size_t length = std::strlen(dllPath);
    // MAX_PATH also bounds the buffer that LoadNormalModules reads with, so a stored path can
    // always be read back.
    if (length == 0 || length >= MAX_PATH)
        return E_INVALIDARG;

    EnterCriticalSection(&m_normalModulesLock);
    bool listed = false;
    for (const std::string& normal : m_normalModules)
        listed = listed || SamePath(normal, dllPath);
    // The duplicate test ignores case, matching how IsNormalModule looks paths up.
    if (!listed)
        m_normalModules.push_back(dllPath);
    // Released before the registry write, so checks on other threads do not wait on the registry.
    LeaveCriticalSection(&m_normalModulesLock);

    // One value per module, named by its path, so that adding it twice keeps one entry.
    CRegKey key;
    LONG result = key.Create(HKEY_CURRENT_USER, REFERENCE_NORMAL_MODULES_KEY);
    if (result == ERROR_SUCCESS)
        result = key.SetString(dllPath, dllPath);
    // The in-memory list keeps the path even when the registry write fails; the error is still
    // returned.
    return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(result);
}
