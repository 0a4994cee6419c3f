/*
 * Carries out one cleaner action: deleting a registry value or key, restoring a file type's open
 * command, deleting a file, ending the processes that run an image, stopping a service and setting
 * its start type, or removing a host from the hosts file. RunCleanerAction picks the handler by
 * kind. Each handler first refuses targets that belong to the program itself or that Windows
 * needs, then checks whether there is anything to do, and only then makes the change through the
 * Repair* calls. CReporter turns each result into text for the caller's progress function and into
 * an ActionOutcome.
 */
#include "cleanerserver/cleaner_actions.h"

#include <tlhelp32.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/handles.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "cleanerserver/cleaner_guard.h"
#include "cleanerserver/cleaner_messages.h"
#include "cleanerserver/cleaner_places.h"
#include "cleanerserver/hosts_file.h"
#include "repair/repair.h"

namespace
{
// Bounds how long EndProcess waits for an ended process to go away.
const DWORD kEndProcessWaitMs = 5000;

// ---- Saying what happened ----------------------------------------------------------------------

class CReporter
{
public:
    explicit CReporter(CleanerProgressFn progress) : m_progress(progress) {}

    // The progress function is optional. The outcome is passed back so that a handler can return
    // report.X(...) in one step.
    ActionOutcome Say(ActionOutcome outcome, const std::string& text) const
    {
        if (m_progress)
            m_progress(text.c_str());
        return outcome;
    }
    ActionOutcome Done(const std::string& text) const { return Say(ACTION_DONE, text); }
    ActionOutcome NothingToDo(const std::string& text) const { return Say(ACTION_NOTHING_TO_DO, text); }
    ActionOutcome Failed(const std::string& text, DWORD error) const
    {
        // A repair not made because the undo journal could not take its record.
        if (error == REPAIR_ERROR_NOT_RECORDED)
            return Say(ACTION_FAILED, text + ": " + NotRecordedMessage());
        // Any other code goes out as the system's text for it.
        return Say(ACTION_FAILED, text + ": " + SystemErrorText(error));
    }
    ActionOutcome NotSaved(const std::string& what, DWORD error) const
    {
        return Say(ACTION_FAILED, "Could not save " + what + " in the backup folder, so it was left alone: " +
                                      SystemErrorText(error));
    }
    ActionOutcome Refused(const std::string& text) const { return Say(ACTION_REFUSED, text); }

private:
    CleanerProgressFn m_progress;
};

std::string Number(unsigned long value)
{
    char text[16];
    snprintf(text, sizeof(text), "%lu", value);
    return text;
}

std::string KeyText(HKEY root, const std::string& path)
{
    return std::string(RegistryRootName(root)) + "\\" + path;
}

std::string ValueText(HKEY root, const std::string& path, const std::string& name)
{
    // A value with an empty name is the key's default value and is shown as "(default)".
    return KeyText(root, path) + "\\" + (name.empty() ? std::string("(default)") : name);
}

bool IsAbsent(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The system's code for what stopped a repair; a stop that did not finish in time has none.
DWORD ErrorOf(const RepairResult& result)
{
    if (result.error)
        return result.error;
    // With no code from the repair, a timeout is reported as a service request timeout and any
    // other stop as a general failure.
    return result.outcome == REPAIR_TIMED_OUT ? static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT)
                                              : static_cast<DWORD>(ERROR_GEN_FAILURE);
}

// ---- Registry ----------------------------------------------------------------------------------

// One value's type and bytes; the size is asked first and asked again if the value grew meanwhile.
LONG ReadValue(HKEY key, const char* name, DWORD* type, std::vector<BYTE>* data)
{
    // At most four rounds. If the value keeps growing between the size query and the read,
    // ERROR_MORE_DATA is returned.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        DWORD size = 0;
        LONG status = RegQueryValueExA(key, name, NULL, type, NULL, &size);
        if (status != ERROR_SUCCESS)
            return status;
        // A value of size 0 still gets a one-byte buffer, so the read has a pointer to fill.
        data->assign(size ? size : 1, 0);
        status = RegQueryValueExA(key, name, NULL, type, data->data(), &size);
        if (status == ERROR_SUCCESS)
        {
            // The second query may report fewer bytes than the first, so the vector is cut to what
            // was read.
            data->resize(size);
            return ERROR_SUCCESS;
        }
        if (status != ERROR_MORE_DATA)
            return status;
    }
    return ERROR_MORE_DATA;
}

ActionOutcome DeleteValueAction(const CCleanerAction& action, const CReporter& report)
{
    std::string what = ValueText(action.root, action.target, action.name);
    // Refused before the registry is touched at all.
    if (IsOwnRegistryKey(action.root, action.target))
        return report.Refused("Refused to delete value " + what + ": it belongs to Sentrova.");
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG status;
    {
        CRegKey key;
        status = key.Open(action.root, action.target.c_str(), KEY_READ);
        if (status == ERROR_SUCCESS)
            status = ReadValue(key, action.name.c_str(), &type, &data);
    }
    if (IsAbsent(static_cast<DWORD>(status)))
        return report.NothingToDo("Value " + what + " was not there.");
    if (status != ERROR_SUCCESS)
        return report.Failed("Could not delete value " + what, static_cast<DWORD>(status));
    RepairResult deleted = RepairDeleteRegValue(action.root, action.target.c_str(), action.name.c_str());
    if (!deleted.Done())
        return report.Failed("Could not delete value " + what, ErrorOf(deleted));
    return report.Done("Deleted value " + what + ".");
}

ActionOutcome DeleteKeyAction(const CCleanerAction& action, const CReporter& report)
{
    std::string what = KeyText(action.root, action.target);
    if (IsOwnRegistryKey(action.root, action.target))
        return report.Refused("Refused to delete key " + what + ": it belongs to Sentrova.");
    {
        CRegKey key;
        // Only absence stops here. A key that exists but cannot be opened for reading still goes
        // on to the delete.
        LONG status = key.Open(action.root, action.target.c_str(), KEY_READ);
        if (IsAbsent(static_cast<DWORD>(status)))
            return report.NothingToDo("Key " + what + " was not there.");
    }
    RepairResult deleted = RepairDeleteRegTree(action.root, action.target.c_str());
    if (!deleted.Done())
        return report.Failed("Could not delete key " + what, ErrorOf(deleted));
    return report.Done("Deleted key " + what + ".");
}

ActionOutcome RestoreAssociationAction(const CCleanerAction& action, const CReporter& report)
{
    // Zero-filled, so command is an empty string if DefaultOpenCommand writes nothing.
    char command[MAX_PATH] = {0};
    DefaultOpenCommand(action.target.c_str(), command, sizeof(command));
    std::string path = action.target + "\\shell\\open\\command";
    std::string what = "the open command of " + action.target;
    DWORD type = 0;
    std::vector<BYTE> data;
    LONG status;
    {
        // The type must be registered: the command goes into its existing key.
        CRegKey key;
        status = key.Open(HKEY_CLASSES_ROOT, path.c_str(), KEY_READ);
        if (status != ERROR_SUCCESS)
            return report.Failed("Could not restore " + what, static_cast<DWORD>(status));
        status = ReadValue(key, "", &type, &data);
    }
    // The stored value must be a REG_SZ whose bytes match the command and its terminator: for a
    // command of 20 characters, data must hold exactly 21 bytes. A failed read or any other type
    // falls through to the write.
    if (status == ERROR_SUCCESS && type == REG_SZ && data.size() == strlen(command) + 1 &&
        memcmp(data.data(), command, data.size()) == 0)
        return report.NothingToDo("The open command of " + action.target + " was already " + command + ".");
    RepairResult written = RepairSetRegValue(HKEY_CLASSES_ROOT, path.c_str(), "", REG_SZ, command,
                                             static_cast<DWORD>(strlen(command) + 1));
    if (!written.Done())
        return report.Failed("Could not restore " + what, ErrorOf(written));
    return report.Done("Restored " + what + " to " + command + ".");
}

// ---- Files -------------------------------------------------------------------------------------

// Programs that hide themselves mark their files read-only, hidden or system; the marks go first,
// and come back when the file stays.
DWORD RemoveFile(const char* path, DWORD attributes)
{
    // Only these three marks are cleared. Other attributes are not a reason to change anything.
    bool marked = (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    if (marked)
        RepairSetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    RepairResult deleted = RepairDeleteFile(path);
    if (deleted.Done())
        return ERROR_SUCCESS;
    // The delete failed, so the file's original attributes are put back before its error is
    // returned.
    if (marked)
        RepairSetFileAttributes(path, attributes);
    return ErrorOf(deleted);
}

ActionOutcome DeleteFileAction(const CCleanerAction& action, const CReporter& report)
{
    const char* path = action.target.c_str();
    // The own-file check comes before any look at the file, so such a file is refused even when it
    // is missing.
    if (IsOwnFile(path))
        return report.Refused("Refused to delete " + action.target + ": it belongs to Sentrova.");
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        DWORD error = GetLastError();
        if (IsAbsent(error))
            return report.NothingToDo("File " + action.target + " was not there.");
        return report.Failed("Could not delete file " + action.target, error);
    }
    // A folder is a failure, not a refusal; the system-protection check is reached only for files.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return report.Say(ACTION_FAILED, "Did not delete " + action.target + ": it is a folder, not a file.");
    if (SystemProtectsFile(path))
        return report.Refused("Refused to delete " + action.target + ": Windows protects this file.");
    DWORD error = RemoveFile(path, attributes);
    if (error != ERROR_SUCCESS)
        return report.Failed("Could not delete file " + action.target, error);
    return report.Done("Deleted file " + action.target + ".");
}

// ---- Processes ---------------------------------------------------------------------------------

typedef BOOL(WINAPI* QueryFullProcessImageNameFn)(HANDLE, DWORD, LPSTR, PDWORD);

// The image path of a process: from the system where it can say (Windows Vista and later, also
// for processes of the other word size), else from the first module of its module list.
BOOL ProcessImagePath(DWORD processId, char* path, DWORD size)
{
    QueryFullProcessImageNameFn queryImage = reinterpret_cast<QueryFullProcessImageNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA")));
    if (queryImage)
    {
        // The existing comment gives this number's meaning. If opening the process or the query
        // fails, the module list below is tried.
        CHandle process(OpenProcess(0x1000 /* PROCESS_QUERY_LIMITED_INFORMATION */, FALSE, processId));
        DWORD length = size;
        if (process.IsValid() && queryImage(process, 0, path, &length))
            return TRUE;
    }
    CHandle modules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!modules.IsValid())
        return FALSE;
    MODULEENTRY32 module;
    memset(&module, 0, sizeof(module));
    module.dwSize = sizeof(module);
    if (!Module32First(modules, &module))
        return FALSE;
    // The first module of a process's module list is its executable.
    CopyText(path, size, module.szExePath);
    return TRUE;
}

bool SamePath(const char* a, const char* b)
{
    char longA[MAX_PATH] = {0};
    char longB[MAX_PATH] = {0};
    // Short 8.3 names are expanded to long ones. A path that cannot be expanded, such as one that
    // no longer exists, is compared as given. Case is ignored.
    if (GetLongPathNameA(a, longA, sizeof(longA)) == 0)
        CopyText(longA, sizeof(longA), a);
    if (GetLongPathNameA(b, longB, sizeof(longB)) == 0)
        CopyText(longB, sizeof(longB), b);
    return lstrcmpiA(longA, longB) == 0;
}

struct CRunningImage
{
    DWORD processId;
    std::string image;   // as the system names it
};

// The processes running the image at path, from the system's process list.
std::vector<CRunningImage> ProcessesRunning(const char* path)
{
    std::vector<CRunningImage> found;
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return found;
    PROCESSENTRY32 entry;
    memset(&entry, 0, sizeof(entry));
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    {
        char image[MAX_PATH] = {0};
        // Process 0 and processes whose image path cannot be read are skipped, so they never count
        // as running the target.
        if (entry.th32ProcessID != 0 && ProcessImagePath(entry.th32ProcessID, image, sizeof(image)) &&
            SamePath(image, path))
        {
            CRunningImage running = {entry.th32ProcessID, image};
            found.push_back(running);
        }
    }
    return found;
}

// Ends the process and waits a bounded time until it is gone.
RepairResult EndProcess(DWORD processId)
{
    // The handle is opened before the process is ended, so the wait has something to wait on. If
    // it cannot be opened, the end is not waited for. The wait's result is not checked.
    CHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    RepairResult ended = RepairEndProcess(processId);
    if (ended.Done() && process.IsValid())
        WaitForSingleObject(process, kEndProcessWaitMs);
    return ended;
}

ActionOutcome EndProcessAction(const CCleanerAction& action, const CReporter& report)
{
    const char* path = action.target.c_str();
    // Checked on the path as given; each running process is checked again below under the system's
    // own name for its image.
    if (IsProtectedImage(path, 0))
        return report.Refused("Refused to end " + action.target + ": Windows cannot run without it.");
    if (IsOwnFile(path))
        return report.Refused("Refused to end " + action.target + ": it belongs to Sentrova.");
    std::vector<CRunningImage> processes = ProcessesRunning(path);
    if (processes.empty())
        return report.NothingToDo("No process runs " + action.target + ".");
    // Starts as done. An ended process leaves it unchanged, while each refusal or failure
    // overwrites it, so the result is the last refusal or failure, or done if every process ended.
    ActionOutcome outcome = ACTION_DONE;
    for (const CRunningImage& running : processes)
    {
        DWORD processId = running.processId;
        std::string what = action.target + " (process " + Number(processId) + ")";
        // The path may have named the image in another spelling: the system's name decides.
        if (IsProtectedImage(running.image.c_str(), processId))
        {
            outcome = report.Refused("Refused to end " + what + (processId == GetCurrentProcessId()
                                                                      ? std::string(": it is Sentrova itself.")
                                                                      : std::string(": Windows cannot run without it.")));
            continue;
        }
        RepairResult ended = EndProcess(processId);
        if (ended.Done())
            report.Done("Ended " + what + ".");
        else if (ended.outcome == REPAIR_PROTECTED)
            outcome = report.Refused("Refused to end " + what + ": Windows cannot run without it.");
        else
            outcome = report.Failed("Could not end " + what, ErrorOf(ended));
    }
    return outcome;
}

// ---- Services ----------------------------------------------------------------------------------

const char* StartTypeText(DWORD startType)
{
    // Every start type other than disabled is worded as "demand".
    return startType == SERVICE_DISABLED ? "disabled" : "demand";
}


ActionOutcome StopServiceAction(const CCleanerAction& action, const CReporter& report)
{
    std::string what = "service " + action.target;
    CServiceHandle manager(OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    if (!manager.IsValid())
        return report.Failed("Could not stop " + what, GetLastError());
    CServiceHandle service(OpenServiceA(manager, action.target.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
    if (!service.IsValid())
    {
        DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST)
            return report.NothingToDo("Service " + action.target + " is not installed.");
        return report.Failed("Could not stop " + what, error);
    }
    // 8192 bytes for the configuration and its strings. A query that fails is reported through
    // NotSaved, and nothing is changed.
    std::vector<BYTE> space(8192, 0);
    QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(space.data());
    DWORD needed = 0;
    SERVICE_STATUS status;
    memset(&status, 0, sizeof(status));
    if (!QueryServiceConfigA(service, config, static_cast<DWORD>(space.size()), &needed) ||
        !QueryServiceStatus(service, &status))
        return report.NotSaved("the state of " + what, GetLastError());
    // Any state other than stopped, pending states included, counts as running.
    bool running = status.dwCurrentState != SERVICE_STOPPED;
    if (!running && config->dwStartType == action.startType)
        return report.NothingToDo("Service " + action.target + " was already stopped and " +
                                  StartTypeText(action.startType) + ".");
    // The start type first, so that nothing starts the service again while it stops.
    RepairResult changed = RepairSetServiceStartType(action.target.c_str(), action.startType);
    if (!changed.Done())
        return report.Failed("Could not change the start type of " + what, ErrorOf(changed));
    // A service that was not running only needed its start type changed.
    if (!running)
        return report.Done("Service " + action.target + " was not running; set it to " +
                           StartTypeText(action.startType) + ".");
    RepairResult stopped = RepairStopService(action.target.c_str());
    if (!stopped.Done())
        return report.Failed("Set " + what + " to " + StartTypeText(action.startType) + ", but could not stop it",
                             ErrorOf(stopped));
    return report.Done("Stopped " + what + " and set it to " + StartTypeText(action.startType) + ".");
}

// ---- Hosts file --------------------------------------------------------------------------------

struct CHostsChange
{
    // Position of the line in the file as loaded, before any change.
    size_t index;
    std::string original;
    // True when the line loses every host and goes; false when it stays with replacement.
    bool removed;
    std::string replacement;
};

ActionOutcome RemoveHostsEntryAction(const CCleanerAction& action, const CReporter& report)
{
    std::string path = HostsFilePath();
    CHostsText hosts;
    DWORD error = 0;
    if (!hosts.Load(path, &error))
    {
        if (IsAbsent(error))
            return report.NothingToDo("The hosts file has no entry for " + action.target + ".");
        return report.Failed("Could not read the hosts file " + path, error);
    }
    const std::vector<std::string>& lines = hosts.Lines();
    std::vector<CHostsChange> changes;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        CHostsChange change;
        change.index = i;
        change.original = lines[i];
        // The line is recorded only when RemoveHostFromLine reports that it changed.
        if (RemoveHostFromLine(lines[i], action.target, &change.replacement, &change.removed))
            changes.push_back(change);
    }
    if (changes.empty())
        return report.NothingToDo("The hosts file has no entry for " + action.target + ".");
    // Back to front, so that the indexes of the lines still to change stay right.
    for (size_t i = changes.size(); i-- > 0;)
    {
        const CHostsChange& change = changes[i];
        if (change.removed)
            hosts.EraseLine(change.index);
        else
            hosts.SetLine(change.index, change.replacement);
    }
    // Nothing is written until every change is made in memory, so a failed save leaves the file as
    // it was read.
    if (!hosts.Save(&error))
        return report.Failed("Could not change the hosts file " + path, error);
    // The count is of changed lines, not of removed host names.
    return report.Done("Removed " + action.target + " from the hosts file (" + Number(changes.size()) +
                       (changes.size() == 1 ? " entry)." : " entries)."));
}
}

ActionOutcome RunCleanerAction(const CCleanerAction& action, CleanerProgressFn progress)
{
    CReporter report(progress);
    switch (action.kind)
    {
    case ACTION_DELETE_VALUE:
        return DeleteValueAction(action, report);
    case ACTION_DELETE_KEY:
        return DeleteKeyAction(action, report);
    case ACTION_DELETE_FILE:
        return DeleteFileAction(action, report);
    case ACTION_END_PROCESS:
        return EndProcessAction(action, report);
    case ACTION_STOP_SERVICE:
        return StopServiceAction(action, report);
    case ACTION_RESTORE_ASSOCIATION:
        return RestoreAssociationAction(action, report);
    case ACTION_REMOVE_HOSTS_ENTRY:
        return RemoveHostsEntryAction(action, report);
    }
    // A kind outside the switch is reported as a failure rather than ignored.
    return report.Say(ACTION_FAILED, "Unknown action.");
}
