// The settings backup file against the prefix's real registry and service manager: what a backup
// writes, byte for byte; what a restore puts back; what damaged or hostile files may not do.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "backup/backup_centre.h"
#include "backup/settings_file.h"
#include "base/folders.h"
#include "tests/backup_test_util.h"
#include "tests/testutil.h"

using backuptest::DeleteValue;
using backuptest::Differences;
using testutil::KeyExists;
using backuptest::ReadValue;
using backuptest::RegValue;
using backuptest::ScopedSettings;
using backuptest::SettingsSnapshot;
using backuptest::kBhoPath;
using backuptest::kRunOncePath;
using backuptest::kRunPath;
using backuptest::kServicesPath;
using backuptest::kToolbarPath;

namespace
{
// Names only these tests use.
const char kBhoA[] = "{5B0C6E11-7D2A-4F60-8B1E-00000000B0A1}";
const char kBhoB[] = "{5B0C6E11-7D2A-4F60-8B1E-00000000B0B2}";
const char kToolbarA[] = "{5B0C6E11-7D2A-4F60-8B1E-00000000C0A1}";
const char kToolbarB[] = "{5B0C6E11-7D2A-4F60-8B1E-00000000C0B2}";
const char kTestService[] = "SvTestBackupService";

// Registry key of the test's own service; the fixture's deleter removes it after each test that
// uses the fixture.
const std::string kServiceKey = std::string(kServicesPath) + "\\" + kTestService;

// REG_SZ data as the registry stores it: the text plus one terminating zero, so "a" becomes two
// bytes.
std::string Sz(const std::string& text)
{
    return text + '\0';
}

// The four bytes of the number in memory order, the same form ReadValue returns for a REG_DWORD.
std::string Dword(DWORD value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// ASSERT inside a void helper returns only from this helper, so a failed write is reported with
// its path and name but the calling test carries on.
void SetValue(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& data)
{
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(root, path, name.c_str(), type, data)) << path << " " << name;
}

void CreateKey(HKEY root, const std::string& path)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegCloseKey(key);
}

// Scratch files live in the current directory, which the tests point at their own work folder.
std::string ScratchPath(const char* name)
{
    char folder[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof(folder), folder);
    return std::string(folder) + "\\" + name;
}

// Writes a backup with the code under test and returns its bytes.
std::string MakeBackup(BackupTally* tally)
{
    // CREATE_ALWAYS truncates what an earlier call left, so the returned bytes are only those this
    // backup wrote.
    std::string path = ScratchPath("made.svb");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    *tally = BackupTally{0, 0, FALSE};
    // The tally is zeroed first, so after this call its counts hold only what this one backup
    // added.
    WriteSettingsBackup(file, tally);
    CloseHandle(file);
    // Read back by path after the handle is closed, so all that was written is on disk.
    return testutil::ReadFileBytes(path);
}

RestoreTally RestoreBytes(const std::string& bytes)
{
    // The bytes go through a real file so the restore reads them with the same handle-based path a
    // user's backup takes.
    std::string path = ScratchPath("restore.svb");
    testutil::WriteFileBytes(path, bytes);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    RestoreTally tally = {0, 0, 0};
    RestoreSettingsBackup(file, &tally);
    CloseHandle(file);
    return tally;
}

// The text of value data as the file carries it: up to its first zero byte.
std::string AsText(const std::string& data)
{
    // "abc" followed by a zero gives "abc"; with no zero byte, find returns npos and substr keeps
    // the whole string.
    return data.substr(0, data.find('\0'));
}

// The file a backup of this registry state must be, put together from the state read directly.
std::string ExpectedFile(const SettingsSnapshot& state)
{
    // Location digit for each of the four run snapshots in order; the seeded lines below show
    // per-user Run as 0, machine Run as 3, machine RunOnce as 4 and per-user RunOnce as 1.
    static const int digits[4] = {0, 3, 4, 1};
    // Each section is framed by the same header line before and after its entries, so an empty
    // section is just two identical headers in a row.
    std::string out = "[Service]\r\n";
    for (const backuptest::ServiceStart& service : state.services)
    {
        uint32_t start = 0;
        // The Start bytes are copied into a zeroed 32-bit number and printed signed, so
        // SERVICE_DISABLED stored as 04 00 00 00 gives "=4".
        memcpy(&start, service.start.data(), service.start.size());
        out += service.name + "=" + std::to_string(static_cast<int32_t>(start)) + "\r\n";
    }
    // One line closes the services and the next opens the run entries; the same pattern joins each
    // later pair of sections.
    out += "[Service]\r\n[AutoRun-Registry]\r\n";
    for (int i = 0; i < 4; ++i)
        for (const RegValue& value : state.run[i].values)
            out += std::to_string(digits[i]) + value.name + "=" + AsText(value.data) + "\r\n";
    out += "[AutoRun-Registry]\r\n[BHO]\r\n";
    for (const std::string& name : state.bhoKeys)
        out += name + "\r\n";
    out += "[BHO]\r\n[Toolbar]\r\n";
    // Only toolbar value names holding a '{' belong in the file, which is why the seeded
    // "NoBraceHere" must be left out.
    for (const RegValue& value : state.toolbar.values)
        if (value.name.find('{') != std::string::npos)
            out += value.name + "\r\n";
    return out + "[Toolbar]\r\n";
}

// Counts '\n' bytes; every line the backup writes ends in "\r\n", so this equals its number of
// lines.
size_t CountLines(const std::string& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// A Win32 service of the prefix that the service manager can change, with its start type.
bool FindWineService(std::string* name, DWORD* start)
{
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    DWORD needed = 0, count = 0, resume = 0;
    // A first call with no buffer only reports the size needed; the 64 spare bytes leave room if
    // the list grows before the second call.
    EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &count, &resume);
    std::vector<BYTE> buffer(needed + 64);
    // Reset so the second call enumerates from the first service again, not from where the sizing
    // call stopped.
    resume = 0;
    bool found = false;
    if (EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                            reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()), static_cast<DWORD>(buffer.size()),
                            &needed, &count, &resume))
    {
        const ENUM_SERVICE_STATUSA* services = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
        for (DWORD i = 0; i < count && !found; ++i)
        {
            // The start type is taken from the registry, as the backup reads it, not from the
            // service manager.
            RegValue value = ReadValue(HKEY_LOCAL_MACHINE, std::string(kServicesPath) + "\\" + services[i].lpServiceName,
                                       "Start");
            // Services with no Start value or one that is not a four-byte REG_DWORD cannot be
            // restored byte for byte, so they are passed over.
            if (value.type != REG_DWORD || value.data.size() != 4)
                continue;
            memcpy(start, value.data.data(), 4);
            // Only auto-start or demand-start services are taken, so switching to disabled is
            // always a real change the restore has to undo.
            if (*start == SERVICE_AUTO_START || *start == SERVICE_DEMAND_START)
            {
                *name = services[i].lpServiceName;
                found = true;
            }
        }
    }
    CloseServiceHandle(manager);
    return found;
}

bool ChangeStartType(const std::string& name, DWORD start)
{
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    // No service is opened when the manager cannot be; each handle that was opened is closed
    // below, the service before its manager.
    SC_HANDLE service = manager ? OpenServiceA(manager, name.c_str(), SERVICE_CHANGE_CONFIG) : NULL;
    // SERVICE_NO_CHANGE and NULL for every other field leave the rest of the configuration as it
    // was, so only the start type moves.
    bool changed = service && ChangeServiceConfigA(service, SERVICE_NO_CHANGE, start, SERVICE_NO_CHANGE, NULL, NULL,
                                                   NULL, NULL, NULL, NULL, NULL);
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return changed;
}

class BackupSettingsTest : public testing::Test
{
protected:
    // Members are built in order and destroyed in reverse, so the test service key is deleted
    // first, then m_settings, and m_dir last.
    testutil::ScopedWorkDir m_dir;
    ScopedSettings m_settings;
    testutil::ScopedRegKeyDeleter m_testService{HKEY_LOCAL_MACHINE, kServiceKey};
};
}

TEST(BackupFolder, MadeWhenMissingRefusedWhenAFileIsInTheWay)
{
    testutil::ScopedWorkDir dir;
    // Works relative to the current directory, so the folder is the work folder's "backup" checked
    // next.
    EXPECT_TRUE(EnsureBackupFolder());
    DWORD attributes = GetFileAttributesA("backup");
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    testutil::WriteFileBytes("backup\\kept.svb", "x");
    // A second call on the existing folder must succeed and leave its files untouched.
    EXPECT_TRUE(EnsureBackupFolder());   // there already: left as it is
    EXPECT_EQ("x", testutil::ReadFileBytes("backup\\kept.svb"));

    testutil::WriteFileBytes("plain", "not a folder");
    // A plain file with the folder's name makes the call fail instead of counting as a folder.
    EXPECT_FALSE(EnsureFolder("plain"));
    // A folder whose parent is missing is not created either, so only the last level of a path is
    // made.
    EXPECT_FALSE(EnsureFolder("missing\\deeper"));
}

TEST(BackupFileName, ProposedNameHasNoLeadingZeros)
{
    struct Case
    {
        WORD year, month, day, hour, minute, second;
        const char* name;
    };
    // No field is padded: month 3 is written "3" and hour 0 is written "0", never "03" or "00".
    const Case cases[] = {
        {2024, 3, 5, 14, 7, 9, "2024-3-5-14-7-9.svb"},
        {1999, 12, 31, 23, 59, 59, "1999-12-31-23-59-59.svb"},
        {2025, 1, 1, 0, 0, 0, "2025-1-1-0-0-0.svb"},
    };
    for (const Case& c : cases)
    {
        SYSTEMTIME time = {};
        time.wYear = c.year;
        time.wMonth = c.month;
        time.wDay = c.day;
        time.wHour = c.hour;
        time.wMinute = c.minute;
        time.wSecond = c.second;
        char name[64];
        FormatDefaultBackupName(time, name, sizeof(name));
        EXPECT_STREQ(c.name, name);
    }
}

TEST_F(BackupSettingsTest, FileHoldsTheFourSectionsInOrderByteForByte)
{
    // The seed reaches each of the four run locations, two helper object keys, toolbar values with
    // and without a brace, one of them not binary, and the test service set to disabled.
    SetValue(HKEY_CURRENT_USER, kRunPath, "SvTestUser", REG_SZ, Sz("C:\\Tools\\user.exe /min"));
    SetValue(HKEY_LOCAL_MACHINE, kRunPath, "SvTestMachine", REG_EXPAND_SZ, Sz("%SystemRoot%\\machine.exe"));
    SetValue(HKEY_LOCAL_MACHINE, kRunOncePath, "SvTestOnce", REG_SZ, Sz("once.exe"));
    SetValue(HKEY_CURRENT_USER, kRunOncePath, "SvTestUserOnce", REG_SZ, Sz("useronce.exe -a=b"));
    CreateKey(HKEY_LOCAL_MACHINE, std::string(kBhoPath) + "\\" + kBhoA);
    CreateKey(HKEY_LOCAL_MACHINE, std::string(kBhoPath) + "\\" + kBhoB);
    SetValue(HKEY_LOCAL_MACHINE, kToolbarPath, kToolbarA, REG_BINARY, std::string(1, '\0'));
    SetValue(HKEY_LOCAL_MACHINE, kToolbarPath, "NoBraceHere", REG_BINARY, std::string(1, '\0'));
    SetValue(HKEY_LOCAL_MACHINE, kToolbarPath, kToolbarB, REG_SZ, Sz("text"));
    SetValue(HKEY_LOCAL_MACHINE, kServiceKey, "Start", REG_DWORD, Dword(SERVICE_DISABLED));

    // The snapshot is taken before the backup, so the expected file and the real one come from the
    // same registry state.
    SettingsSnapshot state = SettingsSnapshot::Take();
    BackupTally tally;
    std::string file = MakeBackup(&tally);
    std::string expected = ExpectedFile(state);
    EXPECT_EQ(expected, file);
    // Four sections each framed by two header lines give 8 lines that are no entries, so saved
    // must equal the remaining lines.
    EXPECT_EQ(CountLines(expected) - 8, static_cast<size_t>(tally.saved));
    EXPECT_EQ(0, tally.unsaved);
    EXPECT_FALSE(tally.writeFailed);

    // The lines the seeded settings must give, as the format spells them.
    const char* lines[] = {
        "\r\n0SvTestUser=C:\\Tools\\user.exe /min\r\n",
        "\r\n3SvTestMachine=%SystemRoot%\\machine.exe\r\n",
        "\r\n4SvTestOnce=once.exe\r\n",
        "\r\n1SvTestUserOnce=useronce.exe -a=b\r\n",
        "\r\n{5B0C6E11-7D2A-4F60-8B1E-00000000B0A1}\r\n",
        "\r\n{5B0C6E11-7D2A-4F60-8B1E-00000000C0B2}\r\n",
        "\r\nSvTestBackupService=4\r\n",
    };
    for (const char* line : lines)
        EXPECT_NE(std::string::npos, file.find(line)) << line;
    // A toolbar value without '{' is dropped completely, not written under some other form.
    EXPECT_EQ(std::string::npos, file.find("NoBraceHere"));
    // The backup starts with the service header at offset 0, and the three joins between sections
    // must come in this order.
    EXPECT_EQ(0u, file.find("[Service]\r\n"));
    size_t autorun = file.find("[Service]\r\n[AutoRun-Registry]\r\n");
    size_t bho = file.find("[AutoRun-Registry]\r\n[BHO]\r\n");
    size_t toolbar = file.find("[BHO]\r\n[Toolbar]\r\n");
    EXPECT_TRUE(autorun != std::string::npos && autorun < bho && bho < toolbar && toolbar != std::string::npos);

    // Wine's own services are there with the start type the service manager reports. (Wine's
    // manager also lists the driver hosts it makes in memory only, with no key: the backup reads
    // the registry, so those are not asked for.)
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_TRUE(manager != NULL);
    DWORD needed = 0, count = 0, resume = 0;
    // Same two-call sizing as in FindWineService, this time over drivers as well.
    EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL, NULL, 0, &needed, &count, &resume);
    std::vector<BYTE> buffer(needed + 64);
    resume = 0;
    ASSERT_TRUE(EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                                    reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                    static_cast<DWORD>(buffer.size()), &needed, &count, &resume));
    const ENUM_SERVICE_STATUSA* services = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
    int checked = 0;
    for (DWORD i = 0; i < count; ++i)
    {
        // Services with no Start value in the registry are skipped, since the backup lists only
        // what the registry holds.
        if (ReadValue(HKEY_LOCAL_MACHINE, std::string(kServicesPath) + "\\" + services[i].lpServiceName, "Start").type ==
            REG_NONE)
            continue;
        ++checked;
        SC_HANDLE service = OpenServiceA(manager, services[i].lpServiceName, SERVICE_QUERY_CONFIG);
        ASSERT_TRUE(service != NULL) << services[i].lpServiceName;
        // Sizing call: it only fills needed, and the real query follows with 16 bytes of slack.
        QueryServiceConfigA(service, NULL, 0, &needed);
        std::vector<BYTE> config(needed + 16);
        QUERY_SERVICE_CONFIGA* info = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(config.data());
        ASSERT_TRUE(QueryServiceConfigA(service, info, static_cast<DWORD>(config.size()), &needed));
        // The leading "\n" ties the match to the start of a line, so a service name that ends
        // another name cannot match by accident.
        std::string line = std::string("\n") + services[i].lpServiceName + "=" + std::to_string(info->dwStartType) + "\r\n";
        EXPECT_NE(std::string::npos, file.find(line)) << line;
        CloseServiceHandle(service);
    }
    // At least one service must have been compared, or the loop above proved nothing.
    EXPECT_GT(checked, 0);
    CloseServiceHandle(manager);
}

TEST_F(BackupSettingsTest, MissingKeysGiveEmptySectionsStillFramed)
{
    // No helper objects, toolbar or per-user RunOnce key at all.
    RegDeleteKeyA(HKEY_CURRENT_USER, kRunOncePath);
    // SHDeleteKeyA removes the keys with all their subkeys, so neither the helper objects nor the
    // toolbar have a key at all.
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kBhoPath);
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kToolbarPath);
    BackupTally tally;
    std::string file = MakeBackup(&tally);
    EXPECT_EQ(ExpectedFile(SettingsSnapshot::Take()), file);
    size_t bho = file.find("[BHO]\r\n");
    ASSERT_NE(std::string::npos, bho);
    // From the first helper object header to the end, only the four empty framing lines remain.
    EXPECT_EQ("[BHO]\r\n[BHO]\r\n[Toolbar]\r\n[Toolbar]\r\n", file.substr(bho));
    EXPECT_EQ(0, tally.unsaved);
}

TEST_F(BackupSettingsTest, LongEntriesAreSavedAndWhatCannotBeWrittenIsCounted)
{
    struct Case
    {
        HKEY root;
        const char* path;
        std::string name;
        std::string data;
        bool saved;
    };
    const std::string longName(150, 'n');
    // A 150-character name and 300-character data must be saved whole; a name holding '=', data
    // with a line break and 1100 characters of data must not, which gives the 3 unsaved.
    const Case cases[] = {
        {HKEY_CURRENT_USER, kRunPath, "SvTestLongData", std::string(300, 'd'), true},
        {HKEY_CURRENT_USER, kRunPath, "SvTestLongName" + longName, "name.exe", true},
        {HKEY_CURRENT_USER, kRunPath, "SvTestAfterLong", "after.exe", true},
        {HKEY_LOCAL_MACHINE, kRunPath, "SvTest=Equals", "equals.exe", false},
        {HKEY_LOCAL_MACHINE, kRunPath, "SvTestBreak", "first.exe\r\nsecond.exe", false},
        {HKEY_LOCAL_MACHINE, kRunPath, "SvTestHuge", std::string(1100, 'h'), false},
        {HKEY_LOCAL_MACHINE, kRunPath, "SvTestLast", "last.exe", true},
    };
    for (const Case& c : cases)
        SetValue(c.root, c.path, c.name, REG_SZ, Sz(c.data));
    // A service key name beyond the old 100-byte buffer, and services after it.
    const std::string longService = "SvTestLongService" + std::string(120, 's');
    testutil::ScopedRegKeyDeleter longServiceKey(HKEY_LOCAL_MACHINE, std::string(kServicesPath) + "\\" + longService);
    SetValue(HKEY_LOCAL_MACHINE, std::string(kServicesPath) + "\\" + longService, "Start", REG_DWORD, Dword(2));
    const std::string longToolbar = "{" + std::string(200, 't') + "}";
    SetValue(HKEY_LOCAL_MACHINE, kToolbarPath, longToolbar, REG_BINARY, std::string(1, '\0'));

    SettingsSnapshot state = SettingsSnapshot::Take();
    BackupTally tally;
    std::string file = MakeBackup(&tally);
    EXPECT_EQ(3, tally.unsaved);
    EXPECT_FALSE(tally.writeFailed);
    for (const Case& c : cases)
    {
        // Digit 0 marks a per-user Run entry and 3 a machine one, so each case's full line can be
        // rebuilt.
        std::string digit = c.root == HKEY_CURRENT_USER ? "0" : "3";
        bool present = file.find("\n" + digit + c.name + "=" + c.data + "\r\n") != std::string::npos;
        EXPECT_EQ(c.saved, present) << c.name;
        if (!c.saved)
        {
            // An unsaved entry leaves no trace at all, not even its name.
            EXPECT_EQ(std::string::npos, file.find(c.name)) << c.name;
        }
    }
    EXPECT_NE(std::string::npos, file.find("\n" + longService + "=2\r\n"));
    // The long toolbar name is kept whole between its braces.
    EXPECT_NE(std::string::npos, file.find("\n" + longToolbar + "\r\n"));
    // Every service of the registry is in the file, the long one and those after it included.
    for (const backuptest::ServiceStart& service : state.services)
        EXPECT_NE(std::string::npos, file.find("\n" + service.name + "=")) << service.name;

    // Read back whole: the long data is not cut.
    for (const Case& c : cases)
        if (c.saved)
            DeleteValue(c.root, c.path, c.name);
    RestoreTally restored = RestoreBytes(file);
    EXPECT_EQ(0, restored.failed);
    // Each line the backup counted as saved is read back as one entry.
    EXPECT_EQ(tally.saved, restored.entries);
    for (const Case& c : cases)
    {
        RegValue value = ReadValue(c.root, c.path, c.name);
        EXPECT_EQ(Sz(c.data), value.data) << c.name;
    }
}

TEST_F(BackupSettingsTest, AFailedWriteIsReported)
{
    std::string path = ScratchPath("readonly.svb");
    testutil::WriteFileBytes(path, "");
    // The handle is read-only, so every write fails and the tally must report it.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    BackupTally tally = {0, 0, FALSE};
    WriteSettingsBackup(file, &tally);
    CloseHandle(file);
    EXPECT_TRUE(tally.writeFailed);
}

TEST_F(BackupSettingsTest, RestorePutsBackWhatChangedAndLeavesTheRestAlone)
{
    std::string wineService;
    DWORD wineStart = 0;
    // The test needs a real service whose start type can be changed and must be put back.
    ASSERT_TRUE(FindWineService(&wineService, &wineStart)) << "no Win32 service with a start type to change";
    SetValue(HKEY_CURRENT_USER, kRunPath, "SvTestUser", REG_SZ, Sz("C:\\Tools\\user.exe"));
    SetValue(HKEY_LOCAL_MACHINE, kRunPath, "SvTestMachine", REG_EXPAND_SZ, Sz("%SystemRoot%\\machine.exe"));
    SetValue(HKEY_LOCAL_MACHINE, kRunOncePath, "SvTestOnce", REG_SZ, Sz("once.exe"));
    CreateKey(HKEY_LOCAL_MACHINE, std::string(kBhoPath) + "\\" + kBhoA);
    CreateKey(HKEY_LOCAL_MACHINE, std::string(kBhoPath) + "\\" + kBhoB);
    SetValue(HKEY_LOCAL_MACHINE, kToolbarPath, kToolbarA, REG_BINARY, std::string(1, '\0'));
    SetValue(HKEY_LOCAL_MACHINE, kToolbarPath, "NoBraceHere", REG_BINARY, std::string(1, '\0'));
    SettingsSnapshot before = SettingsSnapshot::Take();
    BackupTally tally;
    std::string file = MakeBackup(&tally);
    // Every seeded entry must be in the file, or the comparison after the restore would fail for
    // reasons of its own.
    ASSERT_EQ(0, tally.unsaved);

    // What a repair or the user changes afterwards.
    DeleteValue(HKEY_CURRENT_USER, kRunPath, "SvTestUser");
    SetValue(HKEY_LOCAL_MACHINE, kRunPath, "SvTestMachine", REG_EXPAND_SZ, Sz("%SystemRoot%\\other.exe"));
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kBhoPath) + "\\" + kBhoA).c_str());
    DeleteValue(HKEY_LOCAL_MACHINE, kToolbarPath, kToolbarA);
    // A start type different from the one found; since FindWineService returns only auto or demand
    // start, this is disabled.
    DWORD changedStart = wineStart == SERVICE_DISABLED ? SERVICE_DEMAND_START : SERVICE_DISABLED;
    ASSERT_TRUE(ChangeStartType(wineService, changedStart));
    ASSERT_EQ(Dword(changedStart), ReadValue(HKEY_LOCAL_MACHINE, std::string(kServicesPath) + "\\" + wineService,
                                             "Start").data);
    // And what is new since the backup: restoring only adds or overwrites.
    SetValue(HKEY_CURRENT_USER, kRunPath, "SvTestNew", REG_SZ, Sz("new.exe"));
    // The toolbar name is reused as a new helper object key, so the new key cannot clash with one
    // the backup holds.
    CreateKey(HKEY_LOCAL_MACHINE, std::string(kBhoPath) + "\\" + kToolbarB);
    SetValue(HKEY_LOCAL_MACHINE, kToolbarPath, kToolbarB, REG_BINARY, std::string(1, '\0'));

    RestoreTally restored = RestoreBytes(file);
    EXPECT_EQ(0, restored.failed);
    EXPECT_EQ(tally.saved, restored.entries);

    SettingsSnapshot after = SettingsSnapshot::Take();
    // Names as Differences gives them: the restore brought everything else back to the state
    // before and removed none of the three additions.
    std::vector<std::string> expected = {"bho:" + std::string(kToolbarB), "run0:SvTestNew",
                                         "toolbar:" + std::string(kToolbarB)};
    EXPECT_EQ(expected, Differences(before, after));
    EXPECT_EQ(Dword(wineStart),
              ReadValue(HKEY_LOCAL_MACHINE, std::string(kServicesPath) + "\\" + wineService, "Start").data);
    RegValue machine = ReadValue(HKEY_LOCAL_MACHINE, kRunPath, "SvTestMachine");
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), machine.type);   // kept, though the file holds no type
    EXPECT_EQ(Sz("%SystemRoot%\\machine.exe"), machine.data);
    RegValue user = ReadValue(HKEY_CURRENT_USER, kRunPath, "SvTestUser");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), user.type);
    // The helper object key deleted after the backup exists again.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kBhoPath) + "\\" + kBhoA));
}

TEST_F(BackupSettingsTest, RestoredRunValueKeepsTheTypeItHasNow)
{
    struct Case
    {
        const char* name;
        // Type the value must have after the restore, whatever the file says.
        DWORD typeNow;   // REG_NONE: the value does not exist
        DWORD typeAfter;
        // Bytes the value must hold after the restore; the REG_MULTI_SZ case carries one more zero
        // to end its list.
        std::string dataAfter;
    };
    // String types are kept as they are; a missing value or one of another type, such as
    // REG_DWORD, becomes REG_SZ.
    const Case cases[] = {
        {"SvTestMissing", REG_NONE, REG_SZ, Sz("cmd.exe /c x")},
        {"SvTestString", REG_SZ, REG_SZ, Sz("cmd.exe /c x")},
        {"SvTestExpand", REG_EXPAND_SZ, REG_EXPAND_SZ, Sz("cmd.exe /c x")},
        {"SvTestList", REG_MULTI_SZ, REG_MULTI_SZ, Sz("cmd.exe /c x") + '\0'},
        {"SvTestNumber", REG_DWORD, REG_SZ, Sz("cmd.exe /c x")},
    };
    // The file holds only a run section, every entry with digit 0, so all the values land in the
    // per-user Run key.
    std::string file = "[AutoRun-Registry]\r\n";
    for (const Case& c : cases)
    {
        if (c.typeNow == REG_DWORD)
            SetValue(HKEY_CURRENT_USER, kRunPath, c.name, REG_DWORD, Dword(7));
        else if (c.typeNow != REG_NONE)
            SetValue(HKEY_CURRENT_USER, kRunPath, c.name, c.typeNow, Sz("old.exe") + '\0');
        file += std::string("0") + c.name + "=cmd.exe /c x\r\n";
    }
    file += "[AutoRun-Registry]\r\n";
    RestoreTally restored = RestoreBytes(file);
    EXPECT_EQ(0, restored.failed);
    for (const Case& c : cases)
    {
        RegValue value = ReadValue(HKEY_CURRENT_USER, kRunPath, c.name);
        EXPECT_EQ(c.typeAfter, value.type) << c.name;
        EXPECT_EQ(c.dataAfter, value.data) << c.name;
    }
}

TEST_F(BackupSettingsTest, DamagedAndHostileFilesWriteOnlyWhatTheyMay)
{
    // The test service, its Sub key and the four parent keys exist beforehand, so a path that left
    // its key would have somewhere to write and be seen.
    SetValue(HKEY_LOCAL_MACHINE, kServiceKey, "Start", REG_DWORD, Dword(SERVICE_DEMAND_START));
    CreateKey(HKEY_LOCAL_MACHINE, kServiceKey + "\\Sub");
    CreateKey(HKEY_LOCAL_MACHINE, kBhoPath);
    CreateKey(HKEY_LOCAL_MACHINE, kToolbarPath);
    CreateKey(HKEY_CURRENT_USER, kRunOncePath);

    // 1 MB that is no text at all (a fixed sequence, so a failure can be repeated).
    std::string garbage(1 << 20, '\0');
    uint32_t seed = 12345;
    for (char& c : garbage)
    {
        // A fixed linear congruential sequence whose bits from 23 upward become each byte, so the
        // same garbage is made on every run.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    const std::string svc = kTestService;
    const std::string bhoA = kBhoA;
    const std::string tbA = kToolbarA;
    const std::string tbB = kToolbarB;

    struct Case
    {
        const char* what;
        std::string file;
        // Sorted as Differences returns them; entries and failed of -1 mean the counts are not
        // checked.
        std::vector<std::string> changed;   // as Differences names them
        int entries;
        int failed;
    };
    // "0SvTestLong=" and "0SvTestFull=" are 12 characters each, so their lines reach exactly
    // BACKUP_LINE_LIMIT before the tail or the newline.
    const Case cases[] = {
        {"sections in another order, headers in another case",
         "[toolbar]\r\n" + tbA + "\r\n[TOOLBAR]\r\n[BHO]\r\n" + bhoA +
             "\r\n[BHO]\r\n[AutoRun-Registry]\r\n1SvTestOrder=x.exe\r\n[AutoRun-Registry]\r\n[Service]\r\n" + svc +
             "=4\r\n[Service]\r\n",
         {"bho:" + bhoA, "run1:SvTestOrder", "service:" + svc, "toolbar:" + tbA}, 4, 0},
        {"a section without its closing line before the next one",
         "[BHO]\r\n" + bhoA + "\r\n[Toolbar]\r\n" + tbB + "\r\n[Toolbar]\r\n", {"bho:" + bhoA, "toolbar:" + tbB}, 2, 0},
        {"a last section without closing line nor line end",
         "[AutoRun-Registry]\r\n0SvTestEnd=end.exe", {"run0:SvTestEnd"}, 1, 0},
        {"lines without =", "[Service]\r\n" + svc + "\r\n[Service]\r\n[AutoRun-Registry]\r\n0SvTestNoEquals\r\n"
                            "[AutoRun-Registry]\r\n", {}, 2, 2},
        {"unknown location digits",
         "[AutoRun-Registry]\r\n2SvTestTwo=a.exe\r\n9SvTestNine=b.exe\r\nXSvTestX=c.exe\r\n=d.exe\r\n"
         "[AutoRun-Registry]\r\n", {}, 4, 4},
        {"service names that would leave their key",
         "[Service]\r\n..\\..\\SvTestEscape=2\r\n" + svc + "\\Sub=4\r\n=3\r\n\\" + svc + "=4\r\n[Service]\r\n", {}, 4, 4},
        {"start types that are no number",
         "[Service]\r\n" + svc + "=\r\n" + svc + "=abc\r\n" + svc + "=4x\r\n" + svc + "=99999999999\r\n[Service]\r\n",
         {}, 4, 4},
        {"helper object names that would leave their key",
         "[BHO]\r\nSvTestParent\\" + bhoA + "\r\n\\" + bhoA + "\r\n\r\n[BHO]\r\n", {}, 3, 3},
        {"a service that no longer exists", "[Service]\r\nSvTestGoneService=2\r\n[Service]\r\n", {}, 1, 0},
        {"a line too long whose tail looks like an entry",
         "[AutoRun-Registry]\r\n0SvTestLong=" + std::string(BACKUP_LINE_LIMIT - 12, 'a') +
             "0SvTestTail=evil.exe\r\n[AutoRun-Registry]\r\n",
         {}, 1, 1},
        {"a line of exactly the reader's length, then an entry",
         "[AutoRun-Registry]\r\n0SvTestFull=" + std::string(BACKUP_LINE_LIMIT - 12, 'b') +
             "\n1SvTestNext=next.exe\r\n[AutoRun-Registry]\r\n",
         {"run1:SvTestNext"}, 2, 1},
        {"a zero byte inside an entry",
         "[BHO]\r\n" + bhoA + std::string(1, '\0') + "tail\r\n[BHO]\r\n", {}, 1, 1},
        {"an empty line ends the file",
         "[AutoRun-Registry]\r\n0SvTestBefore=a.exe\r\n\n0SvTestAfter=b.exe\r\n[AutoRun-Registry]\r\n",
         {"run0:SvTestBefore"}, 1, 0},
        {"1 MB of garbage", garbage, {}, 0, 0},
        {"1 MB of garbage after a service header", "[Service]\r\n" + garbage, {}, -1, -1},
    };
    for (const Case& c : cases)
    {
        // Each failure below is reported with this case's description.
        SCOPED_TRACE(c.what);
        SettingsSnapshot before = SettingsSnapshot::Take();
        RestoreTally tally = RestoreBytes(c.file);
        SettingsSnapshot after = SettingsSnapshot::Take();
        EXPECT_EQ(c.changed, Differences(before, after));
        // The second garbage case sets -1, so only its registry effects are checked, not its
        // counts.
        if (c.entries >= 0)
        {
            EXPECT_EQ(c.entries, tally.entries);
            EXPECT_EQ(c.failed, tally.failed);
        }
        // Checked after every case, so no case may create a service key, leave the services path,
        // write under Sub or create a parent of a helper object.
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kServicesPath) + "\\SvTestGoneService"));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\SvTestEscape"));
        EXPECT_EQ(REG_NONE, ReadValue(HKEY_LOCAL_MACHINE, kServiceKey + "\\Sub", "Start").type);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kBhoPath) + "\\SvTestParent"));
        // Undo what the case was allowed to do, for the next one.
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kBhoPath) + "\\" + bhoA).c_str());
        DeleteValue(HKEY_LOCAL_MACHINE, kToolbarPath, tbA);
        DeleteValue(HKEY_LOCAL_MACHINE, kToolbarPath, tbB);
        SetValue(HKEY_LOCAL_MACHINE, kServiceKey, "Start", REG_DWORD, Dword(SERVICE_DEMAND_START));
        const char* runNames[] = {"SvTestOrder", "SvTestEnd", "SvTestNext", "SvTestBefore"};
        for (const char* name : runNames)
        {
            // These are the only run names the cases may create; each is removed from both
            // per-user Run and RunOnce.
            DeleteValue(HKEY_CURRENT_USER, kRunPath, name);
            DeleteValue(HKEY_CURRENT_USER, kRunOncePath, name);
        }
    }
}
