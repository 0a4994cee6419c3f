// Cleaners signed with the tests' key run by the test component against real things of the
// throwaway prefix - registry values and key trees, a hidden read-only file, a running process, a
// running service, a hijacked file association and hosts entries - with every step reported, the
// changes read back, and the run undone from what it saved in the backup folder. Actions that must
// be refused (a process Windows needs, the program's own file, a protected file) are refused while
// the others run.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "repair/journal.h"
#include "tests/cleaner_test_util.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

using cleanertest::Action;
using cleanertest::CleanerText;

namespace
{
// Test keys are made below this HKCU path. m_testKey takes care of it after each test.
const char kTestKey[] = "Software\\SentrovaCleanerRun";
// The machine-wide Run key, where kRunValue plays a program started at logon.
const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunValue[] = "SentrovaCleanerEvil";
const char kServiceName[] = "SvCleanerEvil";
// The open command of .exe files under HKCR, set to kHijackedCommand for the first test.
const char kExeCommandKey[] = "exefile\\shell\\open\\command";
const char kHijackedCommand[] = "C:\\evil\\launcher.exe \"%1\" %*";

// Every key and value below a key, as "path|name|type|bytes" lines, sorted.
void Snapshot(HKEY root, const std::string& path, std::vector<std::string>* lines)
{
    // A key that cannot be opened adds nothing, so a missing tree gives an empty vector.
    HKEY key = NULL;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // A line ending in "|" stands for the key itself, so empty keys are counted too.
    lines->push_back(path + "|");
    for (const testutil::RegValue& value : testutil::ReadValues(key))
        lines->push_back(path + "|" + value.name + "|" + std::to_string(value.type) + "|" + value.data);
    std::vector<std::string> subkeys = testutil::SubkeyNames(key);
    RegCloseKey(key);
    for (const std::string& subkey : subkeys)
        Snapshot(root, path + "\\" + subkey, lines);
    // Sorted at each level, which leaves the whole vector sorted once the outermost call returns.
    std::sort(lines->begin(), lines->end());
}

std::vector<std::string> Snapshot(HKEY root, const std::string& path)
{
    std::vector<std::string> lines;
    Snapshot(root, path, &lines);
    return lines;
}

std::string ReadString(HKEY root, const std::string& path, const char* name)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)";
    char data[512] = {0};
    // One byte less than the buffer, so the last byte stays NUL even if the data carries no
    // terminator.
    DWORD size = sizeof(data) - 1;
    LONG status = RegQueryValueExA(key, name, NULL, NULL, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    // Text up to the first NUL. "(no key)" and "(no value)" tell the two failures apart.
    return status == ERROR_SUCCESS ? std::string(data) : "(no value)";
}

struct ServiceState
{
    DWORD startType;
    DWORD state;
};

ServiceState QueryService(const char* name)
{
    // Zeros stay wherever the manager, the service or a query cannot be opened or fails.
    ServiceState result = {0, 0};
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, name, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS) : NULL;
    if (service)
    {
        // 8192 bytes is the room given to QueryServiceConfigA. If the call fails, startType stays
        // 0.
        std::vector<BYTE> space(8192);
        DWORD needed = 0;
        QUERY_SERVICE_CONFIGA* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(space.data());
        if (QueryServiceConfigA(service, config, static_cast<DWORD>(space.size()), &needed))
            result.startType = config->dwStartType;
        SERVICE_STATUS status;
        if (QueryServiceStatus(service, &status))
            result.state = status.dwCurrentState;
        CloseServiceHandle(service);
    }
    if (manager)
        CloseServiceHandle(manager);
    return result;
}

bool WaitForServiceState(const char* name, DWORD state)
{
    // At most 600 queries, 50 apart: about 30 seconds.
    for (int i = 0; i < 600; ++i)
    {
        if (QueryService(name).state == state)
            return true;
        Sleep(50);
    }
    return false;
}

FILETIME FileTimeOf(int year)
{
    // March 4, 05:00 of the given year, a fixed time the undo is expected to restore exactly.
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = 3;
    time.wDay = 4;
    time.wHour = 5;
    FILETIME result;
    SystemTimeToFileTime(&time, &result);
    return result;
}

FILETIME LastWriteTime(const std::string& path)
{
    // info is zeroed, so a failed call gives a zero time.
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info);
    return info.ftLastWriteTime;
}

// The one undo journal the component's runs left under "backup".
std::string RunJournal()
{
    std::vector<std::string> found;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("backup\\Repairs-*.txt", &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
            found.push_back(std::string("backup\\") + data.cFileName);
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    // Exactly one journal is expected, and the first found is used even when there are more.
    EXPECT_EQ(1u, found.size());
    return found.empty() ? std::string() : found[0];
}

class CleanerRunTest : public testing::Test
{
protected:
    std::string Here(const std::string& name) { return m_dir.Path() + "\\" + name; }

    testutil::ScopedWorkDir m_dir;
    testutil::ScopedRegKeyDeleter m_testKey{HKEY_CURRENT_USER, kTestKey};
    // Holds the HKLM Run value for the test, which writes it, the cleaner deletes it and the undo
    // puts it back.
    testutil::ScopedRegValues m_runValues{HKEY_LOCAL_MACHINE, kRunKey, {kRunValue}};
    cleanertest::ScopedCleanersFolder m_folder;
    cleanertest::TestComponent m_component;
};
}

TEST_F(CleanerRunTest, RemovesWhatItNamesSaysEachStepAndIsUndone)
{
    // What the cleaner will remove.
    std::string subKey = std::string(kTestKey) + "\\Evil";
    std::string treeKey = std::string(kTestKey) + "\\Tree";
    // 24 bytes: the 23 characters of the command and a NUL.
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, REG_SZ,
                                                   std::string("C:\\evil\\evil.exe -quiet", 24)));
    // Holds NUL and 0xFF bytes, so the undo must bring back bytes, not text.
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, subKey, "Bin", REG_BINARY,
                                                   std::string("\x00\x01\xFE\xFF", 4)));
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, subKey, "Stays", REG_DWORD, std::string(4, '\x07')));
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, treeKey, "", REG_SZ, std::string("top", 4)));
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, treeKey + "\\Inner\\Deepest", "List",
                                                   REG_MULTI_SZ, std::string("a\0b\0\0", 5)));
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, treeKey + "\\Inner", "Empty", REG_SZ, std::string()));
    std::vector<std::string> treeBefore = Snapshot(HKEY_CURRENT_USER, treeKey);
    // Six lines: Tree and its default value, Inner and "Empty", Deepest and "List".
    ASSERT_EQ(6u, treeBefore.size());

    std::string evilFile = Here("evil.dll");
    testutil::WriteFileBytes(evilFile, "MZ evil library bytes");
    FILETIME written = FileTimeOf(2019);
    ASSERT_TRUE(testutil::SetFileTimes(evilFile, NULL, &written));
    // Read-only and hidden, with a 2019 write time: the delete must cope with the marks, and the
    // undo must restore them.
    ASSERT_TRUE(SetFileAttributesA(evilFile.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    std::string sleeper = Here("evil-sleeper.exe");
    // A copy under a test name, so that EndProcess names a path only this process runs from.
    ASSERT_TRUE(CopyFileA(systest::HelperPath("cleaner_sleeper.exe").c_str(), sleeper.c_str(), FALSE));
    DWORD processId = 0;
    // The handle is kept, so the test can wait for the process to end.
    HANDLE process = testutil::StartProcess("\"" + sleeper + "\"", NULL, &processId);
    ASSERT_TRUE(process != NULL);

    systest::TestService service(kServiceName, "Sentrova cleaner test service");
    ASSERT_TRUE(service.Create());
    ASSERT_TRUE(service.Start());

    testutil::ScopedRegValues exeCommand(HKEY_CLASSES_ROOT, kExeCommandKey, {""});
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CLASSES_ROOT, kExeCommandKey, "", REG_SZ,
                                                   std::string(kHijackedCommand) + '\0'));

    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    std::string hostsPath = std::string(windows) + "\\system32\\drivers\\etc\\hosts";
    testutil::ScopedFileRestore hostsRestore(hostsPath);
    // evil.example.com appears on a line of its own and as the second name on a line with a tab.
    // The upper-case EVIL.example.com also counts, while notevil.example.com does not: 2 entries
    // in all.
    const std::string hosts = "# hosts of the test\r\n127.0.0.1 localhost\r\n1.2.3.4 evil.example.com\r\n"
                              "5.6.7.8\tgood.example.com EVIL.example.com # both\r\n9.9.9.9 notevil.example.com\r\n";
    testutil::WriteFileBytes(hostsPath, hosts);
    // A hosts file made read-only (as some block lists leave it) keeps that mark through both changes.
    ASSERT_TRUE(SetFileAttributesA(hostsPath.c_str(), FILE_ATTRIBUTE_READONLY));

    // Ten lines but nine actions: the "#" line is not counted.
    m_folder.Put("run.scl",
                 CleanerText(42, "Run test",
                             {Action("DeleteValue", {std::string("HKLM\\") + kRunKey, kRunValue}),
                              Action("DeleteValue", {"HKCU\\" + subKey, "Bin"}),
                              Action("DeleteValue", {"HKCU\\" + subKey, "Gone"}),
                              "# the toolbar's whole tree",
                              Action("DeleteKey", {"HKCU\\" + treeKey}),
                              Action("DeleteFile", {evilFile}),
                              Action("EndProcess", {sleeper}),
                              Action("StopService", {kServiceName, "disabled"}),
                              Action("RestoreAssociation", {"exefile"}),
                              Action("RemoveHostsEntry", {"evil.example.com"})}));
    LONG id = m_component.IdOf("Run test");
    ASSERT_EQ(42, id);
    std::vector<std::string> messages = m_component.Run(id);

    // Read before the messages are compared, because the message about the journal quotes its
    // path.
    std::string saved = RunJournal();
    std::vector<std::string> expected = {
        "Running cleaner \"Run test\" (9 actions).",
        std::string("Deleted value HKLM\\") + kRunKey + "\\" + kRunValue + ".",
        "Deleted value HKCU\\" + subKey + "\\Bin.",
        "Value HKCU\\" + subKey + "\\Gone was not there.",
        "Deleted key HKCU\\" + treeKey + ".",
        "Deleted file " + evilFile + ".",
        "Ended " + sleeper + " (process " + std::to_string(processId) + ").",
        std::string("Stopped service ") + kServiceName + " and set it to disabled.",
        "Restored the open command of exefile to \"%1\" %*.",
        "Removed evil.example.com from the hosts file (2 entries).",
        "What it removed is saved in \"" + saved + "\", so that it can be put back.",
        "Finished: 9 actions succeeded, 0 actions failed.",
    };
    EXPECT_EQ(expected, messages);

    // The machine as the cleaner left it.
    EXPECT_EQ("(no value)", ReadString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue));
    EXPECT_EQ("(no value)", ReadString(HKEY_CURRENT_USER, subKey, "Bin"));
    // 2 lines: the key and "Stays".
    EXPECT_TRUE(Snapshot(HKEY_CURRENT_USER, subKey).size() == 2u) << "the other value stays";
    EXPECT_TRUE(Snapshot(HKEY_CURRENT_USER, treeKey).empty());
    EXPECT_FALSE(testutil::FileExists(evilFile));
    // Up to 10 seconds for the ended process to be gone.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000));
    CloseHandle(process);
    ServiceState stopped = QueryService(kServiceName);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DISABLED), stopped.startType);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), stopped.state);
    EXPECT_EQ("\"%1\" %*", ReadString(HKEY_CLASSES_ROOT, kExeCommandKey, ""));
    // The tab before good.example.com comes back as a single blank once EVIL.example.com is
    // removed from that line.
    EXPECT_EQ("# hosts of the test\r\n127.0.0.1 localhost\r\n5.6.7.8 good.example.com # both\r\n"
              "9.9.9.9 notevil.example.com\r\n",
              testutil::ReadFileBytes(hostsPath));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY), GetFileAttributesA(hostsPath.c_str()) & FILE_ATTRIBUTE_READONLY);
    // The file waits in the quarantine as plain data.
    std::string copy;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("backup\\Quarantine\\*.bin", &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do
    {
        std::string path = std::string("backup\\Quarantine\\") + found.cFileName;
        if (testutil::ReadFileBytes(path) == "MZ evil library bytes")
            copy = path;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    ASSERT_NE("", copy);
    // The quarantined copy has none of the original's read-only, hidden or system marks.
    EXPECT_EQ(0u, GetFileAttributesA(copy.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    // Undo of the component's journal puts everything back but the process. Its ten changes: two
    // values, a key tree, the file's marks and the file, the process, the service's start type
    // and its stop, the open command and the hosts file.
    JournalUndoReport report;
    ASSERT_TRUE(UndoJournalFile(saved.c_str(), &report));
    EXPECT_EQ(10, report.changes) << testutil::ReadFileBytes(saved);
    // The one undo step that fails is the process, which cannot be started again.
    EXPECT_EQ(1, report.failed);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_NE(std::string::npos, report.failures[0].find("a process cannot be brought back")) << report.failures[0];

    EXPECT_EQ("C:\\evil\\evil.exe -quiet", ReadString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue));
    // 3 lines again: the key, "Bin" and "Stays".
    EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, subKey).size(), 3u);
    EXPECT_EQ(treeBefore, Snapshot(HKEY_CURRENT_USER, treeKey));
    EXPECT_EQ("MZ evil library bytes", testutil::ReadFileBytes(evilFile));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              GetFileAttributesA(evilFile.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    FILETIME restoredTime = LastWriteTime(evilFile);
    EXPECT_EQ(0, CompareFileTime(&written, &restoredTime));
    // The service is started again, possibly after a delay, so the test waits for it, up to the
    // limit of WaitForServiceState.
    EXPECT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING));
    // Set back to demand start, the start type it had before the cleaner disabled it.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), QueryService(kServiceName).startType);
    EXPECT_EQ(kHijackedCommand, ReadString(HKEY_CLASSES_ROOT, kExeCommandKey, ""));
    EXPECT_EQ(hosts, testutil::ReadFileBytes(hostsPath));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY), GetFileAttributesA(hostsPath.c_str()) & FILE_ATTRIBUTE_READONLY);
    // No ".sentrova-new" file is left next to the hosts file after the changes.
    EXPECT_FALSE(testutil::FileExists(hostsPath + ".sentrova-new"));
    // The read-only marks are cleared so that the scoped restore and the cleanup can write or
    // delete these files.
    SetFileAttributesA(hostsPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(evilFile.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(CleanerRunTest, RefusesWhatNoCleanerMayTouchAndRunsTheRest)
{
    char system[MAX_PATH] = {0};
    GetSystemDirectoryA(system, sizeof(system));
    std::string servicesExe = std::string(system) + "\\services.exe";
    // Every process that exists now must still exist after the run. Any that ends meanwhile fails
    // the test, even if it is unrelated.
    std::vector<DWORD> before = systest::ListProcessIds();
    std::string ownFile = testutil::BinDir() + "\\sentrova.dll";
    ASSERT_TRUE(testutil::FileExists(ownFile));
    std::string protectedFile = Here("protected.sys");
    testutil::WriteFileBytes(protectedFile, "protected");
    // The test component treats this path as a file Windows protects. The empty path after the run
    // clears it again.
    m_component.ProtectFile(protectedFile);
    std::string heldFile = Here("held.dll");
    testutil::WriteFileBytes(heldFile, "held open");
    // Opened without FILE_SHARE_DELETE, so deleting it fails with a sharing violation while the
    // handle is open. It is closed only after the run.
    HANDLE held = CreateFileA(heldFile.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::string subKey = std::string(kTestKey) + "\\Evil";
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, subKey, "Bad", REG_SZ, std::string("x", 2)));

    m_folder.Put("refusals.scl", CleanerText(43, "Refusals",
                                             {Action("EndProcess", {servicesExe}),
                                              Action("DeleteFile", {ownFile}),
                                              Action("DeleteKey", {"HKCU\\Software\\Sentrova\\Update"}),
                                              Action("DeleteFile", {protectedFile}),
                                              Action("DeleteFile", {heldFile}),
                                              Action("DeleteValue", {"HKCU\\" + subKey, "Bad"})}));
    std::vector<std::string> messages = m_component.Run(m_component.IdOf("Refusals"));
    m_component.ProtectFile("");
    CloseHandle(held);

    // 9 messages: the header, six actions, the journal line and the total.
    ASSERT_EQ(9u, messages.size());
    EXPECT_EQ("Running cleaner \"Refusals\" (6 actions).", messages[0]);
    EXPECT_EQ("Refused to end " + servicesExe + ": Windows cannot run without it.", messages[1]);
    EXPECT_EQ("Refused to delete " + ownFile + ": it belongs to Sentrova.", messages[2]);
    EXPECT_EQ("Refused to delete key HKCU\\Software\\Sentrova\\Update: it belongs to Sentrova.", messages[3]);
    EXPECT_EQ("Refused to delete " + protectedFile + ": Windows protects this file.", messages[4]);
    EXPECT_EQ("Could not delete file " + heldFile + ": " + cleanertest::ErrorText(ERROR_SHARING_VIOLATION),
              messages[5]);
    // The one success is enough for a journal to be saved, as the next message shows.
    EXPECT_EQ("Deleted value HKCU\\" + subKey + "\\Bad.", messages[6]);
    EXPECT_EQ(0u, messages[7].find("What it removed is saved in \"backup\\Repairs-")) << messages[7];
    // Refusals and the sharing violation all count as failures: 5.
    EXPECT_EQ("Finished: 1 action succeeded, 5 actions failed.", messages[8]);

    // What was refused is untouched; the system's processes all still run.
    EXPECT_TRUE(testutil::FileExists(ownFile));
    EXPECT_TRUE(testutil::FileExists(protectedFile));
    EXPECT_TRUE(testutil::FileExists(heldFile));
    EXPECT_EQ("(no value)", ReadString(HKEY_CURRENT_USER, subKey, "Bad"));
    std::vector<DWORD> after = systest::ListProcessIds();
    for (DWORD pid : before)
    {
        if (std::find(after.begin(), after.end(), pid) == after.end())
            ADD_FAILURE() << "process " << pid << " ended during the run";
    }
}

TEST_F(CleanerRunTest, ACleanerThatFindsNothingToRemoveLeavesNoBackupFolder)
{
    m_folder.Put("clean.scl",
                 CleanerText(44, "Nothing there", {Action("DeleteKey", {"HKCU\\Software\\SentrovaNoSuchVendor"}),
                                                  Action("DeleteFile", {Here("absent.exe")}),
                                                  Action("EndProcess", {Here("absent.exe")}),
                                                  Action("StopService", {"SvNoSuchService", "demand"}),
                                                  Action("RemoveHostsEntry", {"absent.example.com"})}));
    // Each action finds nothing. "Not there", "no process" and "not installed" each count as a
    // success.
    std::vector<std::string> expected = {
        "Running cleaner \"Nothing there\" (5 actions).",
        "Key HKCU\\Software\\SentrovaNoSuchVendor was not there.",
        "File " + Here("absent.exe") + " was not there.",
        "No process runs " + Here("absent.exe") + ".",
        "Service SvNoSuchService is not installed.",
        "The hosts file has no entry for absent.example.com.",
        "Finished: 5 actions succeeded, 0 actions failed.",
    };
    EXPECT_EQ(expected, m_component.Run(m_component.IdOf("Nothing there")));
    // The empty "backup" folder is made by the run; no journal stays in it.
    WIN32_FIND_DATAA data;
    // A run that removed nothing leaves no Repairs- file, so there is nothing to undo.
    HANDLE find = FindFirstFileA("backup\\Repairs-*", &data);
    EXPECT_EQ(INVALID_HANDLE_VALUE, find);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
}

namespace
{
std::string HostsPath()
{
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    return std::string(windows) + "\\system32\\drivers\\etc\\hosts";
}

// The Unix path Wine keeps a Windows path at (empty where it cannot tell).
std::string UnixPathOf(const std::string& windowsPath)
{
    // Found through GetProcAddress, so the function is NULL outside Wine and the result is then
    // empty.
    typedef char*(CDECL * UnixFileName)(const WCHAR*);
    UnixFileName convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    WCHAR wide[MAX_PATH] = {0};
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
    char* unix = convert ? convert(wide) : NULL;
    if (!unix)
        return "";
    std::string result = unix;
    // The returned name is freed from the process heap, where the function returns it.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Starts a command of the host's shell (Wine runs a Linux program on the host, and gives no handle
// to wait on: the caller waits for what the command makes).
bool RunHostShell(const std::string& command)
{
    // The command is wrapped in double quotes, so commands passed here use single quotes inside.
    return testutil::StartHostProgram("Z:\\bin\\sh -c \"" + command + "\"");
}

bool WaitForPath(const std::string& path, bool there = true)
{
    // At most 100 checks, 50 apart: about 5 seconds. With there false, it waits for the path to
    // disappear.
    for (int i = 0; i < 100; ++i)
    {
        if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == there)
            return true;
        Sleep(50);
    }
    return false;
}

// A host symbolic link (a folder link, or a drive letter of the prefix), taken away again before
// anything may walk into it: the work folder's removal must not follow it into the program's folder.
class ScopedHostLink
{
public:
    // m_made is true only if the link's Windows path shows up in time.
    ScopedHostLink(const std::string& target, const std::string& link, const std::string& windowsPath)
        : m_link(link), m_windowsPath(windowsPath)
    {
        RunHostShell("ln -s '" + target + "' '" + link + "'");
        m_made = WaitForPath(windowsPath);
    }
    ~ScopedHostLink()
    {
        // rm -f removes the link itself, not the folder it points to.
        RunHostShell("rm -f '" + m_link + "'");
        EXPECT_TRUE(WaitForPath(m_windowsPath, false)) << m_link << " stays";
    }
    // Not copyable: a copy would remove the link a second time, and possibly early.
    ScopedHostLink(const ScopedHostLink&) = delete;
    ScopedHostLink& operator=(const ScopedHostLink&) = delete;
    bool Made() const { return m_made; }

private:
    std::string m_link;
    std::string m_windowsPath;
    bool m_made = false;
};
}

// Removing one name keeps every other line and every line end as the file had it.
TEST_F(CleanerRunTest, RemovingAHostsEntryKeepsTheFilesOwnLineEnds)
{
    const std::string hostsPath = HostsPath();
    testutil::ScopedFileRestore hostsRestore(hostsPath);
    struct Case
    {
        const char* what;
        std::string before;
        std::string after;
    };
    const Case kCases[] = {
        {"line feeds only", "127.0.0.1 localhost\n1.2.3.4 evil.example.com\n# note\n",
         "127.0.0.1 localhost\n# note\n"},
        {"mixed line ends", "127.0.0.1 localhost\r\n1.2.3.4 evil.example.com\n# note\n9.9.9.9 keep.example\r\n",
         "127.0.0.1 localhost\r\n# note\n9.9.9.9 keep.example\r\n"},
        {"a last line without a line end", "127.0.0.1 localhost\n5.6.7.8 keep.example evil.example.com",
         "127.0.0.1 localhost\n5.6.7.8 keep.example"},
        {"the entry last, without a line end", "127.0.0.1 localhost\r\n# x\n1.2.3.4 evil.example.com",
         "127.0.0.1 localhost\r\n# x"},
        {"a lone carriage return inside a line", "# a\rb\n1.2.3.4 evil.example.com\r\n", "# a\rb\n"},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.what);
        testutil::WriteFileBytes(hostsPath, test.before);
        // Written again for each case, so every run in the loop sees the same cleaner with
        // identifier 45.
        m_folder.Put("hosts.scl", CleanerText(45, "Hosts", {Action("RemoveHostsEntry", {"evil.example.com"})}));
        std::vector<std::string> messages = m_component.Run(m_component.IdOf("Hosts"));
        ASSERT_LE(2u, messages.size());
        // messages[1] is the message for the single action, right after the header.
        EXPECT_EQ("Removed evil.example.com from the hosts file (1 entry).", messages[1]);
        EXPECT_EQ(test.after, testutil::ReadFileBytes(hostsPath));
        CloseCurrentJournal();
    }
}

// The program's files spelled through a folder link or a drive letter mapped above them are still
// its own; a path with an environment string is the file it expands to.
TEST_F(CleanerRunTest, OwnFilesAreKnownWhateverTheirSpellingAndEnvironmentStringsAreExpanded)
{
    const std::string binUnix = UnixPathOf(testutil::BinDir());
    const std::string driveC = UnixPathOf("C:\\");
    if (binUnix.empty() || driveC.empty())
        GTEST_SKIP() << "not under Wine: no host links to make";
    // A folder link to the program's folder, in the temporary folder: never inside a folder that a
    // test removes with all it holds.
    char temp[MAX_PATH] = {0};
    GetTempPathA(sizeof(temp), temp);
    // The process id in the name keeps concurrent runs from sharing one link.
    const std::string linkName = "sentrova-linked-program-" + std::to_string(GetCurrentProcessId());
    const std::string link = std::string(temp) + linkName;
    ScopedHostLink folderLink(binUnix, UnixPathOf(temp) + "/" + linkName, link + "\\sentrova.dll");
    ASSERT_TRUE(folderLink.Made());
    // A free drive letter mapped to the folder above the program's.
    char letter = 0;
    // The first letter from S to Y with no root directory behind it is free to map.
    for (char candidate = 'S'; candidate <= 'Y' && !letter; ++candidate)
    {
        char root[4] = {candidate, ':', '\\', '\0'};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR)
            letter = candidate;
    }
    ASSERT_NE(0, letter);
    // The parent of the program's folder, e.g. "/x/build/bin" gives "/x/build".
    const std::string parentUnix = binUnix.substr(0, binUnix.find_last_of('/'));
    // Wine names C:\ by the prefix's drive link ("PREFIX/dosdevices/c:/") or by its target.
    size_t devices = driveC.find("/dosdevices/");
    const std::string devicesFolder = devices != std::string::npos
                                          ? driveC.substr(0, devices + 12)
                                          : driveC.substr(0, driveC.find("/drive_c")) + "/dosdevices/";
    // A drive link is named in lower case, e.g. 'T' gives "t:".
    const std::string dosDevice = devicesFolder + static_cast<char>(letter - 'A' + 'a') + ":";
    // The new letter stands for the parent folder, so the DLL is below the program folder's last
    // name, e.g. "T:\bin\sentrova.dll".
    const std::string mapped =
        std::string(1, letter) + ":\\" + binUnix.substr(binUnix.find_last_of('/') + 1) + "\\sentrova.dll";
    ScopedHostLink driveLink(parentUnix, dosDevice, mapped);
    const bool mappedThere = driveLink.Made();
    // The environment string names the work folder, so the expanded path is an ordinary file the
    // run may delete.
    SetEnvironmentVariableA("SENTROVA_TEST_DIR", m_dir.Path().c_str());
    testutil::WriteFileBytes(Here("expanded.exe"), "MZ");

    std::vector<std::string> actions = {Action("DeleteFile", {link + "\\sentrova.dll"}),
                                        Action("DeleteFile", {"%SENTROVA_TEST_DIR%\\expanded.exe"})};
    // The mapped path is added only if the drive letter appeared, so the run goes ahead either
    // way.
    if (mappedThere)
        actions.push_back(Action("DeleteFile", {mapped}));
    m_folder.Put("own.scl", CleanerText(46, "Own files", actions));
    std::vector<std::string> messages = m_component.Run(m_component.IdOf("Own files"));

    // Checked after the run, before messages[3], which exists only when the mapped path was one of
    // the actions.
    ASSERT_TRUE(mappedThere) << "the drive letter " << letter << ": did not appear";
    ASSERT_LE(4u, messages.size());
    // The link's path resolves to the program's own DLL and is refused like that file's own path.
    EXPECT_EQ("Refused to delete " + link + "\\sentrova.dll: it belongs to Sentrova.", messages[1]);
    // The message gives the expanded path, not the "%...%" spelling.
    EXPECT_EQ("Deleted file " + Here("expanded.exe") + ".", messages[2]);
    EXPECT_EQ("Refused to delete " + mapped + ": it belongs to Sentrova.", messages[3]);
    EXPECT_TRUE(testutil::FileExists(testutil::BinDir() + "\\sentrova.dll"));
    EXPECT_FALSE(testutil::FileExists(Here("expanded.exe")));
}
