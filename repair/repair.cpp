#include "repair/repair.h"

#include <ws2spi.h>
#include <tlhelp32.h>
#include <string.h>

#include <string>

#include "base/handles.h"
#include "base/osversion.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "repair/journal.h"

namespace
{
const DWORD kAllServiceManagerAccess = 0xF003F;   // SC_MANAGER_ALL_ACCESS
const DWORD kAllServiceAccess = 0xF01FF;          // SERVICE_ALL_ACCESS
const DWORD kAllProcessAccess = 0x1F0FFF;         // PROCESS_ALL_ACCESS as Windows XP knows it
const DWORD kStopFirstWaitMs = 50;
const DWORD kStopPollMs = 30;
const DWORD kWaitHintGraceMs = 1000;

RepairResult Succeeded()
{
    RepairResult result = {REPAIR_DONE, 0};
    return result;
}

RepairResult Refused(RepairOutcome outcome, DWORD error)
{
    RepairResult result = {outcome, error};
    return result;
}

// One change in the journal: begun before anything is touched, voided when the change is not made
// (so that an undo does not put back what was never taken away).
class CJournalChange
{
public:
    explicit CJournalChange(const char* kind) : m_begun(JournalBegin(kind)), m_recorded(m_begun), m_finished(false)
    {
    }
    ~CJournalChange()
    {
        if (m_begun && !m_finished)
            JournalVoid();
    }
    CJournalChange(const CJournalChange&) = delete;
    CJournalChange& operator=(const CJournalChange&) = delete;

    // Adds one record's outcome; false once any record of the change is missing.
    bool Record(BOOL written)
    {
        m_recorded = m_recorded && written;
        return m_recorded;
    }
    bool Recorded() const { return m_recorded; }
    // What the change came to: a change that was not made is voided in the journal.
    RepairResult Finish(RepairResult result)
    {
        m_finished = result.Done();
        return result;
    }
    RepairResult NotRecorded()
    {
        RepairResult result = {REPAIR_NOT_RECORDED, REPAIR_ERROR_NOT_RECORDED};
        return result;
    }

private:
    bool m_begun;
    bool m_recorded;
    bool m_finished;
};

RepairResult FromRegistry(LONG status)
{
    return status == ERROR_SUCCESS ? Succeeded() : Refused(REPAIR_REFUSED, static_cast<DWORD>(status));
}

// One key name, not a path: an empty name would stand for the parent key itself and a backslash
// would lead below another key.
BOOL IsOneKeyName(const char* name)
{
    return name && name[0] && !strchr(name, '\\');
}

// What the repairs of one key below a parent check first: a plain key name, and a parent that
// opens for changes. FALSE with the refusal to return.
BOOL OpenParentOf(HKEY root, const char* parentPath, const char* name, CRegKey* parent, RepairResult* refusal)
{
    if (!IsOneKeyName(name))
    {
        *refusal = Refused(REPAIR_REFUSED, ERROR_INVALID_NAME);
        return FALSE;
    }
    LONG status = parent->Open(root, parentPath, KEY_ALL_ACCESS);
    if (status != ERROR_SUCCESS)
    {
        *refusal = Refused(REPAIR_NOT_OPENED, static_cast<DWORD>(status));
        return FALSE;
    }
    return TRUE;
}

const DWORD kKeyNameSize = 260;

// Deletes the key `name` below an open key with every key below it, depth first. One that cannot
// be deleted is passed over and the rest are still deleted; the result is the registry error of
// the failing step (opening the key, or deleting it). Deleting a subkey moves the ones after it
// down by one: the enumeration stays at the index of a deleted subkey and moves on only past one
// that stays.
LONG DeleteKeyTree(HKEY parent, const char* name)
{
    {
        CRegKey key;
        LONG status = key.Open(parent, name, KEY_ALL_ACCESS);
        if (status != ERROR_SUCCESS)
            return status;
        char subkey[kKeyNameSize];
        DWORD index = 0;
        for (;;)
        {
            memset(subkey, 0, sizeof(subkey));
            if (key.EnumKey(index, subkey, sizeof(subkey)) != ERROR_SUCCESS)
                break;
            if (DeleteKeyTree(key, subkey) != ERROR_SUCCESS)
                ++index;
        }
    }
    return RegDeleteKeyA(parent, name);
}


// ---- Protected processes ---------------------------------------------------------------------

// Processes whose end takes Windows down with them (a blue screen on Windows XP).
const char* const kVitalImages[] = {"smss.exe", "csrss.exe", "winlogon.exe", "services.exe", "lsass.exe"};

const char* BaseName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

// Module paths of system processes may come in the kernel's spellings, with "\??\" before the
// drive or "\SystemRoot\" for the Windows folder (csrss.exe and smss.exe on Windows XP).
void NormaliseImagePath(const char* imagePath, char* path, size_t size)
{
    static const char kObjectPrefix[] = "\\??\\";
    static const char kSystemRoot[] = "\\SystemRoot\\";
    if (_strnicmp(imagePath, kObjectPrefix, sizeof(kObjectPrefix) - 1) == 0)
    {
        CopyText(path, size, imagePath + sizeof(kObjectPrefix) - 1);
        return;
    }
    if (_strnicmp(imagePath, kSystemRoot, sizeof(kSystemRoot) - 1) == 0)
    {
        char windows[MAX_PATH] = {0};
        GetWindowsDirectoryA(windows, sizeof(windows));
        FormatText(path, size, "%s\\%s", windows, imagePath + sizeof(kSystemRoot) - 1);
        return;
    }
    CopyText(path, size, imagePath);
}

BOOL IsVitalName(const char* name)
{
    for (const char* vital : kVitalImages)
        if (lstrcmpiA(name, vital) == 0)
            return TRUE;
    return FALSE;
}

typedef DWORD(WINAPI* GetModuleFileNameExFn)(HANDLE, HMODULE, LPSTR, DWORD);

// The process's image path as the system reports it; FALSE when it cannot be read.
BOOL QueryImagePath(DWORD processId, char* path, DWORD size)
{
    CLibrary psapi("PSAPI");
    GetModuleFileNameExFn moduleFileName = psapi.Proc<GetModuleFileNameExFn>("GetModuleFileNameExA");
    CHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!moduleFileName || !process.IsValid())
        return FALSE;
    memset(path, 0, size);
    return moduleFileName(process, NULL, path, size - 1) != 0;
}

// The executable's name from the system's process list (no folder on the NT family).
BOOL QueryExeName(DWORD processId, char* name, size_t size)
{
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return FALSE;
    PROCESSENTRY32 entry;
    memset(&entry, 0, sizeof(entry));
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    {
        if (entry.th32ProcessID == processId)
        {
            CopyText(name, size, BaseName(entry.szExeFile));
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Services --------------------------------------------------------------------------------

struct OpenedService
{
    CServiceHandle manager;
    CServiceHandle service;
};

RepairResult OpenServiceFully(const char* serviceName, OpenedService* opened)
{
    opened->manager.Reset(OpenSCManagerA(NULL, NULL, kAllServiceManagerAccess));
    if (!opened->manager.IsValid())
        return Refused(REPAIR_NO_MANAGER, GetLastError());
    opened->service.Reset(OpenServiceA(opened->manager, serviceName, kAllServiceAccess));
    if (!opened->service.IsValid())
        return Refused(REPAIR_NOT_OPENED, GetLastError());
    return Succeeded();
}

// Polls a stop-pending service until it leaves that state, the overall bound passes, or its
// checkpoint stands still for longer than the wait hint it gave (the service's own promise).
void WaitWhileStopPending(SC_HANDLE service, SERVICE_STATUS* status)
{
    Sleep(kStopFirstWaitMs);
    DWORD start = GetTickCount();
    DWORD lastProgress = start;
    DWORD checkpoint = status->dwCheckPoint;
    while (status->dwCurrentState == SERVICE_STOP_PENDING)
    {
        DWORD now = GetTickCount();
        if (now - start >= SERVICE_STOP_WAIT_MS)
            return;
        if (status->dwWaitHint > 0 && now - lastProgress > status->dwWaitHint + kWaitHintGraceMs)
            return;
        Sleep(kStopPollMs);
        if (!QueryServiceStatus(service, status))
            return;
        if (status->dwCheckPoint != checkpoint)
        {
            checkpoint = status->dwCheckPoint;
            lastProgress = GetTickCount();
        }
    }
}

// ---- Catalogue -------------------------------------------------------------------------------

typedef int(WSPAPI* WriteProviderOrderFn)(LPDWORD, DWORD);

WriteProviderOrderFn FindWriteProviderOrder()
{
    HMODULE winsock = GetModuleHandleA("ws2_32.dll");
    FARPROC proc = winsock ? GetProcAddress(winsock, "WSCWriteProviderOrder") : NULL;
    if (!proc)
    {
        // Windows XP keeps it in its own library; load that from the system folder only.
        char path[MAX_PATH] = {0};
        UINT length = GetSystemDirectoryA(path, MAX_PATH);
        if (length == 0 || length + sizeof("\\sporder.dll") > sizeof(path))
            return NULL;
        lstrcatA(path, "\\sporder.dll");
        HMODULE sporder = LoadLibraryA(path);   // kept for the life of the process
        proc = sporder ? GetProcAddress(sporder, "WSCWriteProviderOrder") : NULL;
    }
    return reinterpret_cast<WriteProviderOrderFn>(reinterpret_cast<void*>(proc));
}

// WSCInstallProvider's list of entries is declared const in one header and not in another.
int WSAAPI InstallProvider(LPGUID providerId, const WCHAR* path, LPWSAPROTOCOL_INFOW entries, DWORD count,
                           LPINT error)
{
    return WSCInstallProvider(providerId, path, entries, count, error);
}

CatalogueCalls SystemCatalogueCalls()
{
    CatalogueCalls calls;
    calls.enumProtocols = WSCEnumProtocols;
    calls.getProviderPath = WSCGetProviderPath;
    calls.deinstallProvider = WSCDeinstallProvider;
    calls.writeProviderOrder = FindWriteProviderOrder();
    calls.installProvider = InstallProvider;
    return calls;
}
}

// ---- Registry --------------------------------------------------------------------------------

RepairResult RepairDeleteRegValue(HKEY root, const char* path, const char* name)
{
    CRegKey key;
    LONG status = key.Open(root, path, KEY_ALL_ACCESS);
    if (status != ERROR_SUCCESS)
        return Refused(REPAIR_NOT_OPENED, static_cast<DWORD>(status));
    CJournalChange change("DeleteValue");
    if (!change.Record(JournalRegValue(key, root, path, name)))
        return change.NotRecorded();
    return change.Finish(FromRegistry(key.DeleteValue(name)));
}

RepairResult RepairDeleteRegTree(HKEY root, const char* path)
{
    std::string parentPath = path;
    size_t slash = parentPath.rfind('\\');
    std::string name = slash == std::string::npos ? parentPath : parentPath.substr(slash + 1);
    parentPath = slash == std::string::npos ? std::string() : parentPath.substr(0, slash);
    CRegKey parent;
    LONG status = parentPath.empty() ? ERROR_SUCCESS : parent.Open(root, parentPath.c_str(), KEY_ALL_ACCESS);
    if (status != ERROR_SUCCESS)
        return Refused(REPAIR_NOT_OPENED, static_cast<DWORD>(status));
    CJournalChange change("DeleteKey");
    if (!change.Record(JournalRegTree(root, path)))
        return change.NotRecorded();
    // The tree is deleted even when a part of it stays: the change is then done in part, and an
    // undo puts back what went.
    LONG deleted = DeleteKeyTree(parentPath.empty() ? root : static_cast<HKEY>(parent), name.c_str());
    change.Finish(deleted == ERROR_FILE_NOT_FOUND ? FromRegistry(deleted) : Succeeded());
    return FromRegistry(deleted);
}

RepairResult RepairSetRegValue(HKEY root, const char* path, const char* name, DWORD type, const void* data, DWORD size)
{
    CRegKey key;
    LONG status = key.Open(root, path, KEY_ALL_ACCESS);
    if (status != ERROR_SUCCESS)
        return Refused(REPAIR_NOT_OPENED, static_cast<DWORD>(status));
    CJournalChange change("SetValue");
    if (!change.Record(JournalRegValue(key, root, path, name)))
        return change.NotRecorded();
    return change.Finish(FromRegistry(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size)));
}

RepairResult RepairSetRegDword(HKEY root, const char* path, const char* name, DWORD value)
{
    return RepairSetRegValue(root, path, name, REG_DWORD, &value, sizeof(value));
}

RepairResult RepairCreateRegValue(HKEY root, const char* path, const char* name, DWORD type, const void* data,
                                  DWORD size)
{
    // The value first, then the keys the change makes, deepest first: undo goes down the records
    // in this order and can then remove each key once it is empty again.
    CJournalChange change("SetValue");
    if (!change.Record(JournalRegValue(NULL, root, path, name)) || !change.Record(JournalMissingKeys(root, path)))
        return change.NotRecorded();
    CRegKey key;
    LONG status = key.Create(root, path, KEY_ALL_ACCESS);
    if (status != ERROR_SUCCESS)
        return change.Finish(Refused(REPAIR_NOT_OPENED, static_cast<DWORD>(status)));
    return change.Finish(FromRegistry(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size)));
}

RepairResult RepairCreateRegKey(HKEY root, const char* parentPath, const char* name)
{
    CRegKey parent;
    RepairResult refusal;
    if (!OpenParentOf(root, parentPath, name, &parent, &refusal))
        return refusal;
    std::string path = std::string(parentPath) + "\\" + name;
    CJournalChange change("CreateKey");
    if (!change.Record(JournalMissingKeys(root, path.c_str())))
        return change.NotRecorded();
    CRegKey key;
    return change.Finish(FromRegistry(key.Create(parent, name, KEY_QUERY_VALUE)));
}

RepairResult RepairDeleteRegKey(HKEY root, const char* parentPath, const char* name)
{
    CRegKey parent;
    RepairResult refusal;
    if (!OpenParentOf(root, parentPath, name, &parent, &refusal))
        return refusal;
    std::string path = std::string(parentPath) + "\\" + name;
    CJournalChange change("DeleteKey");
    if (!change.Record(JournalRegTree(root, path.c_str())))
        return change.NotRecorded();
    return change.Finish(FromRegistry(RegDeleteKeyA(parent, name)));
}

RepairResult RepairDeleteRegKeyTree(HKEY root, const char* parentPath, const char* name)
{
    CRegKey parent;
    RepairResult refusal;
    if (!OpenParentOf(root, parentPath, name, &parent, &refusal))
        return refusal;
    parent.Close();
    return RepairDeleteRegTree(root, (std::string(parentPath) + "\\" + name).c_str());
}

// ---- Files -----------------------------------------------------------------------------------

// With the journal on, deleting a file is moving it into the quarantine, where an undo finds it.
RepairResult RepairDeleteFile(const char* path)
{
    if (!IsJournalEnabled())
        return DeleteFileA(path) ? Succeeded() : Refused(REPAIR_REFUSED, GetLastError());
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return Refused(REPAIR_REFUSED, GetLastError());
    CJournalChange change("DeleteFile");
    if (!change.Recorded())
        return change.NotRecorded();
    DWORD error = 0;
    if (!JournalMoveToQuarantine(path, &error))
        return change.Finish(Refused(REPAIR_REFUSED, error));
    return change.Finish(Succeeded());
}

RepairResult RepairSetFileAttributes(const char* path, DWORD attributes)
{
    CJournalChange change("SetAttributes");
    if (!change.Record(JournalFileAttributes(path)))
        return change.NotRecorded();
    return change.Finish(SetFileAttributesA(path, attributes) ? Succeeded() : Refused(REPAIR_REFUSED, GetLastError()));
}

namespace
{
RepairResult ReplaceFileContent(const char* path, DWORD attributes, const void* data, DWORD size)
{
    char fresh[MAX_PATH] = {0};
    if (FormatText(fresh, sizeof(fresh), "%s.sentrova-new", path) >= static_cast<int>(sizeof(fresh)) - 1)
        return Refused(REPAIR_REFUSED, ERROR_FILENAME_EXCED_RANGE);
    {
        CHandle file(CreateFileA(fresh, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        if (!file.IsValid())
            return Refused(REPAIR_REFUSED, GetLastError());
        DWORD written = 0;
        if (size > 0 && (!WriteFile(file, data, size, &written, NULL) || written != size))
        {
            DWORD error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            file.Close();
            DeleteFileA(fresh);
            return Refused(REPAIR_REFUSED, error);
        }
    }
    // A read-only file refuses to be replaced.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!MoveFileExA(fresh, path, MOVEFILE_REPLACE_EXISTING))
    {
        DWORD error = GetLastError();
        SetFileAttributesA(path, attributes);
        DeleteFileA(fresh);
        return Refused(REPAIR_REFUSED, error);
    }
    SetFileAttributesA(path, attributes);
    return Succeeded();
}
}

RepairResult RepairReplaceFile(const char* path, const void* data, DWORD size)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return Refused(REPAIR_NOT_OPENED, error);
        attributes = FILE_ATTRIBUTE_NORMAL;
    }
    CJournalChange change("ReplaceFile");
    DWORD error = 0;
    if (!change.Record(JournalSaveContent(path, &error)))
        return error == ERROR_SHARING_VIOLATION ? change.Finish(Refused(REPAIR_NOT_OPENED, error)) : change.NotRecorded();
    return change.Finish(ReplaceFileContent(path, attributes, data, size));
}

// ---- Telling the user ------------------------------------------------------------------------

const char* NotRecordedMessage()
{
    return "Nothing was changed: what the repair would change could not be saved for undo in the backup folder.";
}

void RepairErrorText(DWORD error, char* text, size_t size)
{
    if (error == REPAIR_ERROR_NOT_RECORDED)
    {
        CopyText(text, size, NotRecordedMessage());
        return;
    }
    char reason[512] = {0};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, reason,
                                  sizeof(reason) - 1, NULL);
    // The system's texts end in a line break.
    while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' || reason[length - 1] == ' '))
        reason[--length] = '\0';
    // An HRESULT reads better in hexadecimal, as it is written everywhere else.
    char code[16];
    FormatText(code, sizeof(code), (error & 0x80000000u) ? "0x%08lX" : "%lu", static_cast<unsigned long>(error));
    if (length == 0)
        FormatText(text, size, "Error %s", code);
    else
        FormatText(text, size, "%s (error %s)", reason, code);
}

// ---- Processes -------------------------------------------------------------------------------

BOOL IsProtectedImage(const char* imagePath, DWORD processId)
{
    if (processId == GetCurrentProcessId())
        return TRUE;
    char path[MAX_PATH] = {0};
    NormaliseImagePath(imagePath, path, sizeof(path));
    const char* name = BaseName(path);
    if (!IsVitalName(name))
        return FALSE;
    char systemFolder[MAX_PATH] = {0};
    UINT folderLength = GetSystemDirectoryA(systemFolder, sizeof(systemFolder));
    if (folderLength == 0 || folderLength >= sizeof(systemFolder))
        return TRUE;   // nothing to tell them apart by: stay on the safe side
    size_t pathFolderLength = static_cast<size_t>(name - path);
    while (pathFolderLength > 0 && (path[pathFolderLength - 1] == '\\' || path[pathFolderLength - 1] == '/'))
        --pathFolderLength;
    return pathFolderLength == folderLength && _strnicmp(path, systemFolder, folderLength) == 0;
}

BOOL IsProtectedProcess(DWORD processId)
{
    if (processId == GetCurrentProcessId())
        return TRUE;
    char path[MAX_PATH] = {0};
    if (QueryImagePath(processId, path, sizeof(path)))
        return IsProtectedImage(path, processId);
    // No path to tell a vital process from a namesake: judge by the name alone.
    char name[MAX_PATH] = {0};
    return QueryExeName(processId, name, sizeof(name)) && IsVitalName(name);
}

const char* ProtectedProcessMessage(DWORD processId)
{
    if (processId == GetCurrentProcessId())
        return "This is Sentrova itself, it can't be terminated here";
    return "Windows can't run without this process, it will not be terminated";
}

RepairResult RepairEndProcess(DWORD processId)
{
    if (IsProtectedProcess(processId))
        return Refused(REPAIR_PROTECTED, 0);
    CHandle process(OpenProcess(kAllProcessAccess, FALSE, processId));
    if (!process.IsValid())
        return Refused(REPAIR_NOT_OPENED, GetLastError());
    // Nothing brings a process back; the journal only says which one ended.
    char image[MAX_PATH] = {0};
    if (!QueryImagePath(processId, image, sizeof(image)))
        QueryExeName(processId, image, sizeof(image));
    CJournalChange change("EndProcess");
    if (!change.Record(JournalNote("Process " + JournalQuote(image) + " " + std::to_string(processId))))
        return change.NotRecorded();
    if (!TerminateProcess(process, 0))
        return change.Finish(Refused(REPAIR_REFUSED, GetLastError()));
    return change.Finish(Succeeded());
}

// ---- Services --------------------------------------------------------------------------------

RepairResult RepairStopService(const char* serviceName)
{
    OpenedService opened;
    RepairResult result = OpenServiceFully(serviceName, &opened);
    if (!result.Done())
        return result;
    CJournalChange change("StopService");
    if (!change.Record(JournalService(serviceName)))
        return change.NotRecorded();
    SERVICE_STATUS status;
    memset(&status, 0, sizeof(status));
    if (!ControlService(opened.service, SERVICE_CONTROL_STOP, &status))
        return change.Finish(Refused(REPAIR_REFUSED, GetLastError()));
    WaitWhileStopPending(opened.service, &status);
    // A stop that is still pending may yet happen: the record stays.
    change.Finish(Succeeded());
    if (status.dwCurrentState != SERVICE_STOPPED)
        return Refused(REPAIR_TIMED_OUT, 0);
    return Succeeded();
}

RepairResult RepairSetServiceStartType(const char* serviceName, DWORD startType)
{
    OpenedService opened;
    RepairResult result = OpenServiceFully(serviceName, &opened);
    if (!result.Done())
        return result;
    CJournalChange change("SetStartType");
    if (!change.Record(JournalService(serviceName)))
        return change.NotRecorded();
    if (!ChangeServiceConfigA(opened.service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL,
                              NULL, NULL, NULL))
        return change.Finish(Refused(REPAIR_REFUSED, GetLastError()));
    return change.Finish(Succeeded());
}

// ---- Shares ----------------------------------------------------------------------------------

namespace
{
typedef DWORD(WINAPI* NetShareDelNtFn)(LPWSTR server, LPWSTR name, DWORD reserved);

template <class Fn> void LoadProc(HMODULE library, const char* name, Fn* proc)
{
    *proc = library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name))) : NULL;
}

ShareCalls SystemShareCalls()
{
    ShareCalls calls;
    // Kept for the life of the process: the table points into it.
    HMODULE netapi = IsWin9x() ? NULL : LoadLibraryA("Netapi32");
    LoadProc(netapi, "NetShareGetInfo", &calls.getInfo);
    LoadProc(netapi, "NetShareAdd", &calls.add);
    LoadProc(netapi, "NetShareDel", &calls.del);
    LoadProc(netapi, "NetApiBufferFree", &calls.freeBuffer);
    return calls;
}

RepairResult DeleteShareNt(const char* shareName)
{
    NetShareDelNtFn deleteShare = ShareApi().del;
    if (!deleteShare)
        return Refused(REPAIR_UNAVAILABLE, ERROR_PROC_NOT_FOUND);
    WCHAR name[MAX_PATH] = {0};
    if (!MultiByteToWideChar(CP_ACP, 0, shareName, -1, name, MAX_PATH))
        return Refused(REPAIR_REFUSED, GetLastError());
    DWORD status = deleteShare(NULL, name, 0);
    return status == 0 ? Succeeded() : Refused(REPAIR_REFUSED, status);
}

#ifndef _WIN64
typedef unsigned(WINAPI* NetShareDel9xFn)(const char* server, const char* name, unsigned short reserved);
#endif

RepairResult DeleteShare9x(const char* shareName)
{
#ifdef _WIN64
    // No 9x system runs 64-bit programs.
    (void)shareName;
    return Refused(REPAIR_UNAVAILABLE, 0);
#else
    CLibrary svrapi("Svrapi");
    NetShareDel9xFn deleteShare = svrapi.Proc<NetShareDel9xFn>("NetShareDel");
    if (!deleteShare)
        return Refused(REPAIR_UNAVAILABLE, GetLastError());
    unsigned status = deleteShare(NULL, shareName, 0);
    return status == 0 ? Succeeded() : Refused(REPAIR_REFUSED, status);
#endif
}
}

ShareCalls& ShareApi()
{
    static ShareCalls calls = SystemShareCalls();
    return calls;
}

RepairResult RepairDeleteShare(const char* shareName)
{
    CJournalChange change("DeleteShare");
    if (!change.Record(JournalShare(shareName)))
        return change.NotRecorded();
    return change.Finish(IsWin9x() ? DeleteShare9x(shareName) : DeleteShareNt(shareName));
}

// ---- Winsock provider catalogue --------------------------------------------------------------

CatalogueCalls& CatalogueApi()
{
    static CatalogueCalls calls = SystemCatalogueCalls();
    return calls;
}

RepairResult RepairDeinstallProvider(const GUID& providerId)
{
    CatalogueCalls& calls = CatalogueApi();
    if (!calls.deinstallProvider)
        return Refused(REPAIR_UNAVAILABLE, 0);
    GUID id = providerId;
    CJournalChange change("DeinstallProvider");
    if (!change.Record(JournalProvider(providerId)))
        return change.NotRecorded();
    int error = 0;
    if (calls.deinstallProvider(&id, &error) != 0)
        return change.Finish(Refused(REPAIR_REFUSED, static_cast<DWORD>(error)));
    return change.Finish(Succeeded());
}

RepairResult RepairWriteProviderOrder(DWORD* catalogEntryIds, DWORD count)
{
    CatalogueCalls& calls = CatalogueApi();
    if (!calls.writeProviderOrder)
        return Refused(REPAIR_UNAVAILABLE, 0);
    CJournalChange change("WriteProviderOrder");
    if (!change.Record(JournalProviderOrder()))
        return change.NotRecorded();
    int status = calls.writeProviderOrder(catalogEntryIds, count);
    return change.Finish(status == 0 ? Succeeded() : Refused(REPAIR_REFUSED, static_cast<DWORD>(status)));
}
