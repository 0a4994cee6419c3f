/*
 * Reads the settings a backup covers into a SettingsSnapshot: service Start values, the four Run
 * and RunOnce keys, helper object subkey names and toolbar values. Two snapshots can be compared
 * as sorted name lines, and ScopedSettings writes its saved snapshot back on destruction. Each
 * registry helper opens, reads or writes, and closes its keys within one call, so no handle
 * outlives the call. DialogDriver hands Visit and ForgetClosed to a WindowWatch. Tests queue
 * answers with TypeName or CloseNextFileDialog, Handle takes them first in, first out, and each
 * handled dialog is recorded under m_lock, where Seen and WaitForDialogs read it.
 */
#include "tests/backup_test_util.h"

#include <shlwapi.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "backup/settings_file.h"
#include "tests/testutil.h"

namespace backuptest
{
const char kRunPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunOncePath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char kServicesPath[] = "SYSTEM\\CurrentControlSet\\Services";
const char kBhoPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const char kToolbarPath[] = "Software\\Microsoft\\Internet Explorer\\Toolbar";

namespace
{
// The three tables run in parallel: index i names one Run or RunOnce key by root and path, and
// kRunDigits[i] is the digit in its difference prefix. For example, index 1 is the
// HKEY_LOCAL_MACHINE Run key, reported as "run3:".
const HKEY kRunRoots[4] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
const char* const kRunPaths[4] = {kRunPath, kRunPath, kRunOncePath, kRunOncePath};
const int kRunDigits[4] = {0, 3, 4, 1};


// A key that cannot be opened, whether missing or not readable, gives exists false and no values,
// so PutBackValues later deletes that key instead of refilling it.
RegKeyValues ReadKeyValues(HKEY root, const char* path)
{
    RegKeyValues result;
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return result;
    result.exists = true;
    result.values = testutil::ReadValues(key);
    RegCloseKey(key);
    return result;
}

// Puts a key's values back exactly: every value now there goes, the saved ones come back.
void PutBackValues(HKEY root, const char* path, const RegKeyValues& saved)
{
    // A key that was absent at snapshot time is removed together with all its subkeys and values.
    if (!saved.exists)
    {
        SHDeleteKeyA(root, path);
        return;
    }
    RegKeyValues now = ReadKeyValues(root, path);
    // The whole value lists are compared, order included, so an unchanged key is not rewritten; a
    // change of order alone still leads to a rewrite.
    if (now.values == saved.values)
        return;
    HKEY key;
    // This creates the key if the test deleted it; if creation fails, the key stays as the test
    // left it.
    if (RegCreateKeyExA(root, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    // Every current value is deleted first, which removes any the test added; then each saved
    // value is written back with its original type and raw bytes.
    for (const RegValue& value : now.values)
        RegDeleteValueA(key, value.name.c_str());
    for (const RegValue& value : saved.values)
        RegSetValueExA(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                       static_cast<DWORD>(value.data.size()));
    RegCloseKey(key);
}

// Start is rewritten only when no current entry matches the saved name, type and bytes together,
// so a changed or vanished Start value gets its saved bytes back.
void PutBackServiceStart(const ServiceStart& saved, const std::vector<ServiceStart>& now)
{
    bool same = false;
    for (const ServiceStart& current : now)
        same = same || current == saved;
    if (!same)
    {
        std::string path = std::string(kServicesPath) + "\\" + saved.name;
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, path, "Start", saved.type, saved.start);
    }
    // The service manager keeps its own copy of the start type: bring it back too.
    if (saved.type != REG_DWORD || saved.start.size() != sizeof(DWORD))
        return;
    // The saved bytes are copied into a DWORD, which the check above allows only for a REG_DWORD
    // of exactly four bytes.
    DWORD start = 0;
    memcpy(&start, saved.start.data(), sizeof(start));
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return;
    SC_HANDLE service = OpenServiceA(manager, saved.name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG);
    if (service)
    {
        DWORD needed = 0;
        // The first query, with no buffer, only reports the size needed; the second fills a buffer
        // of that size plus 16 spare bytes.
        QueryServiceConfigA(service, NULL, 0, &needed);
        std::vector<BYTE> buffer(needed + 16);
        QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        // The service manager is changed only when its start type differs; SERVICE_NO_CHANGE and
        // the NULL arguments leave every other setting as it is.
        if (QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed) &&
            config->dwStartType != start)
            ChangeServiceConfigA(service, SERVICE_NO_CHANGE, start, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL, NULL,
                                 NULL, NULL);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

// Asked of the window itself: for a control of another process GetWindowText would give the
// text it was created with, not what it shows.
std::string Text(HWND window)
{
    char text[2048] = {0};
    // WM_GETTEXT copies at most 2047 characters plus a terminator; if nothing is copied, the
    // zeroed buffer gives an empty string.
    SendMessageA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
    return text;
}

// Returning FALSE stops the enumeration at the first child whose class equals Static, ignoring
// case. Class names are cut to 15 characters, and a cut name can never equal the six-letter
// Static.
BOOL CALLBACK FindStatic(HWND window, LPARAM found)
{
    char className[16] = {0};
    GetClassNameA(window, className, sizeof(className));
    if (lstrcmpiA(className, "Static") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The text of a dialog's first static control.
std::string StaticText(HWND dialog)
{
    HWND found = NULL;
    // EnumChildWindows also walks nested children, so the first match may sit below another child.
    // With no match, the result is empty.
    EnumChildWindows(dialog, FindStatic, reinterpret_cast<LPARAM>(&found));
    return found ? Text(found) : std::string();
}
}

// index must be 0 to 3; it picks the same slot as SettingsSnapshot::run.
HKEY RunRoot(int index)
{
    return kRunRoots[index];
}

const char* RunPath(int index)
{
    return kRunPaths[index];
}

// Each Services subkey that opens and has a Start value of at most four bytes is kept with its raw
// bytes. A larger value makes RegQueryValueExA fail, and that service is skipped.
SettingsSnapshot SettingsSnapshot::Take()
{
    SettingsSnapshot snapshot;
    HKEY services;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesPath, 0, KEY_READ, &services) == ERROR_SUCCESS)
    {
        for (const std::string& name : testutil::SubkeyNames(services))
        {
            HKEY service;
            if (RegOpenKeyExA(services, name.c_str(), 0, KEY_READ, &service) != ERROR_SUCCESS)
                continue;
            // The four-byte buffer is the cap; size comes back as the bytes actually stored, for
            // example 4 for a REG_DWORD.
            BYTE start[4] = {0};
            DWORD size = sizeof(start);
            DWORD type = 0;
            if (RegQueryValueExA(service, "Start", NULL, &type, start, &size) == ERROR_SUCCESS)
            {
                ServiceStart entry = {name, type, std::string(reinterpret_cast<const char*>(start), size)};
                snapshot.services.push_back(entry);
            }
            RegCloseKey(service);
        }
        RegCloseKey(services);
    }
    for (int i = 0; i < 4; ++i)
        snapshot.run[i] = ReadKeyValues(kRunRoots[i], kRunPaths[i]);
    HKEY objects;
    // Only the subkey names are kept, not what lies below them, so restoring can only recreate
    // empty subkeys.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBhoPath, 0, KEY_READ, &objects) == ERROR_SUCCESS)
    {
        snapshot.bhoExists = true;
        snapshot.bhoKeys = testutil::SubkeyNames(objects);
        RegCloseKey(objects);
    }
    snapshot.toolbar = ReadKeyValues(HKEY_LOCAL_MACHINE, kToolbarPath);
    return snapshot;
}

namespace
{
// Adds prefix plus name for every item on either side that has no equal item on the other side. A
// changed item therefore shows up from both sides, and the set merges the two into one line; a
// service whose Start bytes changed gives "service:Name" once.
template <class Item, class Name>
void AddDifferences(const std::vector<Item>& before, const std::vector<Item>& after, const std::string& prefix,
                    Name name, std::set<std::string>* out)
{
    for (const Item& item : before)
        if (std::find(after.begin(), after.end(), item) == after.end())
            out->insert(prefix + name(item));
    for (const Item& item : after)
        if (std::find(before.begin(), before.end(), item) == before.end())
            out->insert(prefix + name(item));
}
}

std::vector<std::string> Differences(const SettingsSnapshot& before, const SettingsSnapshot& after)
{
    std::set<std::string> out;
    AddDifferences(before.services, after.services, "service:", [](const ServiceStart& s) { return s.name; }, &out);
    for (int i = 0; i < 4; ++i)
    {
        // For example, i equal to 2 gives the prefix "run4:".
        std::string prefix = "run" + std::to_string(kRunDigits[i]) + ":";
        // A key that appeared or vanished gets its own "(key)" line, even when it holds no values.
        if (before.run[i].exists != after.run[i].exists)
            out.insert(prefix + "(key)");
        AddDifferences(before.run[i].values, after.run[i].values, prefix, [](const RegValue& v) { return v.name; },
                       &out);
    }
    if (before.bhoExists != after.bhoExists)
        out.insert("bho:(key)");
    AddDifferences(before.bhoKeys, after.bhoKeys, "bho:", [](const std::string& s) { return s; }, &out);
    if (before.toolbar.exists != after.toolbar.exists)
        out.insert("toolbar:(key)");
    AddDifferences(before.toolbar.values, after.toolbar.values, "toolbar:", [](const RegValue& v) { return v.name; },
                   &out);
    // The std::set has already sorted the lines and removed duplicates.
    return std::vector<std::string>(out.begin(), out.end());
}

ScopedSettings::ScopedSettings() : m_saved(SettingsSnapshot::Take())
{
}

ScopedSettings::~ScopedSettings()
{
    // A fresh snapshot lets PutBackServiceStart skip services whose Start is unchanged.
    SettingsSnapshot now = SettingsSnapshot::Take();
    for (const ServiceStart& saved : m_saved.services)
        PutBackServiceStart(saved, now.services);
    for (int i = 0; i < 4; ++i)
        PutBackValues(kRunRoots[i], kRunPaths[i], m_saved.run[i]);
    // If the helper object key did not exist at snapshot time, it is deleted whole, along with
    // anything the test put under it.
    if (!m_saved.bhoExists)
    {
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kBhoPath);
    }
    else
    {
        // Subkeys the test added are deleted with their contents. Saved subkeys are then opened or
        // created, so missing ones come back empty and existing ones are left untouched.
        for (const std::string& name : now.bhoKeys)
            if (std::find(m_saved.bhoKeys.begin(), m_saved.bhoKeys.end(), name) == m_saved.bhoKeys.end())
                SHDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kBhoPath) + "\\" + name).c_str());
        for (const std::string& name : m_saved.bhoKeys)
        {
            HKEY key;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kBhoPath) + "\\" + name).c_str(), 0, NULL, 0,
                                KEY_READ, NULL, &key, NULL) == ERROR_SUCCESS)
                RegCloseKey(key);
        }
    }
    PutBackValues(HKEY_LOCAL_MACHINE, kToolbarPath, m_saved.toolbar);
}

// The first query gets the size and the second reads the data into a buffer one byte larger. type
// and data are set only when both queries succeed; otherwise the result keeps REG_NONE and empty
// data.
RegValue ReadValue(HKEY root, const std::string& path, const std::string& name)
{
    RegValue value = {name, REG_NONE, std::string()};
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    DWORD type = REG_NONE;
    if (RegQueryValueExA(key, name.c_str(), NULL, &type, NULL, &size) == ERROR_SUCCESS)
    {
        std::vector<BYTE> data(size + 1);
        if (RegQueryValueExA(key, name.c_str(), NULL, &type, data.data(), &size) == ERROR_SUCCESS)
        {
            value.type = type;
            value.data.assign(reinterpret_cast<const char*>(data.data()), size);
        }
    }
    RegCloseKey(key);
    return value;
}

// A key or value that cannot be opened or found is ignored.
void DeleteValue(HKEY root, const std::string& path, const std::string& name)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
}

// GetTempFileNameA creates an empty, uniquely named file; CREATE_ALWAYS reopens it for
// WriteSettingsBackup. The bytes are read back after the handle is closed, and then the file is
// deleted.
std::string BackupBytesNow()
{
    char folder[MAX_PATH] = {0};
    char path[MAX_PATH] = {0};
    GetTempPathA(sizeof(folder), folder);
    GetTempFileNameA(folder, "svb", 0, path);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    BackupTally tally = {0, 0, FALSE};
    WriteSettingsBackup(file, &tally);
    CloseHandle(file);
    std::string bytes = testutil::ReadFileBytes(path);
    DeleteFileA(path);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// DialogDriver

DialogDriver::DialogDriver(HWND backupPanel, DWORD processId) : m_backupPanel(backupPanel), m_processId(processId)
{
    // The lock must exist before the watch starts, because Handle may take it as soon as callbacks
    // begin.
    InitializeCriticalSection(&m_lock);
    m_watch.Start(Visit, reinterpret_cast<LPARAM>(this), ForgetClosed);
}

DialogDriver::~DialogDriver()
{
    // The watch is stopped before the lock is deleted, so no callback can enter a destroyed
    // critical section.
    m_watch.Stop();
    DeleteCriticalSection(&m_lock);
}

void DialogDriver::TypeName(const std::string& name)
{
    EnterCriticalSection(&m_lock);
    // An empty name queues an answer that keeps the proposed name and presses OK.
    m_answers.push_back(Answer{false, name});
    LeaveCriticalSection(&m_lock);
}

void DialogDriver::CloseNextFileDialog()
{
    EnterCriticalSection(&m_lock);
    m_answers.push_back(Answer{true, std::string()});
    LeaveCriticalSection(&m_lock);
}

std::vector<SeenDialog> DialogDriver::Seen()
{
    EnterCriticalSection(&m_lock);
    // A copy is returned, so callers can use it after the lock is released while Handle goes on
    // appending.
    std::vector<SeenDialog> copy = m_seen;
    LeaveCriticalSection(&m_lock);
    return copy;
}

bool DialogDriver::WaitForDialogs(size_t count, DWORD timeoutMs)
{
    // The unsigned subtraction stays correct when GetTickCount wraps. The loop polls every 10 ms
    // and returns false once timeoutMs has passed.
    DWORD start = GetTickCount();
    while (Seen().size() < count)
    {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

// Windows that are gone are forgotten: their handles may come back for new dialogs.
void DialogDriver::ForgetClosed(LPARAM self)
{
    std::vector<HWND>& handled = reinterpret_cast<DialogDriver*>(self)->m_handled;
    handled.erase(std::remove_if(handled.begin(), handled.end(), [](HWND w) { return !IsWindow(w); }), handled.end());
}

BOOL CALLBACK DialogDriver::Visit(HWND window, LPARAM self)
{
    DialogDriver* driver = reinterpret_cast<DialogDriver*>(self);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[64] = {0};
    GetClassNameA(window, className, sizeof(className));
    // Only visible windows of the watched process whose class is "#32770" are handled. Returning
    // TRUE always lets the enumeration go on.
    if (processId != driver->m_processId || strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    // Each window is handled once, until ForgetClosed drops its handle after it closes.
    if (std::find(driver->m_handled.begin(), driver->m_handled.end(), window) != driver->m_handled.end())
        return TRUE;
    driver->m_handled.push_back(window);
    driver->Handle(window);
    return TRUE;
}

void DialogDriver::Handle(HWND window)
{
    SeenDialog seen;
    seen.caption = Text(window);
    // Panel visibility is read at the moment Handle runs.
    seen.backupPanelShown = m_backupPanel && IsWindowVisible(m_backupPanel);
    // Any other caption is treated as a message box: its text comes from control 0xFFFF, and OK is
    // posted.
    if (seen.caption != "Choose Backup File")
    {
        char text[1024] = {0};
        GetDlgItemTextA(window, 0xFFFF, text, sizeof(text));
        seen.text = text;
        // PostMessageA returns at once, so Handle does not wait for the dialog to act on OK.
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    }
    else
    {
        HWND edit = GetDlgItem(window, 1112);
        seen.proposedName = Text(edit);
        seen.nameLimit = SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
        seen.text = StaticText(window);
        // With the queue empty, this default keeps the proposed name and presses OK.
        Answer answer = {false, std::string()};
        EnterCriticalSection(&m_lock);
        if (!m_answers.empty())
        {
            answer = m_answers.front();
            // Taking answers from the front keeps the order in which TypeName and
            // CloseNextFileDialog queued them.
            m_answers.erase(m_answers.begin());
        }
        LeaveCriticalSection(&m_lock);
        if (answer.close)
        {
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        else
        {
            if (!answer.name.empty())
                SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer.name.c_str()));
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    EnterCriticalSection(&m_lock);
    // The dialog is recorded last, so WaitForDialogs counts it only after its answer has been
    // posted.
    m_seen.push_back(seen);
    LeaveCriticalSection(&m_lock);
}
}
