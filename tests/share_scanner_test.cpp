#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "scan/share_scanner.h"
#include "tests/stand_in.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using systest::HelperPath;
using systest::RunScan;
using systest::ScanRun;

const char kShareBanner[] = "\r\n====================All Shared Resource====================\r\n";

struct ExpectedShare
{
    const char* flag;
    const char* name;
    const char* path;
    const char* comment;
    const char* type;
    const char* connections;
};

// What the stand-in netapi32.dll answers (its kShares), judged: open connections, or write,
// execute or delete permission, make a share dangerous; special shares are "Network".
const ExpectedShare kCannedShares[] = {
    {"0", "C$", "C:\\", "Default share", "Network", "0"},
    {"0", "IPC$", "", "Remote IPC", "Network", "0"},
    {"0", "ADMIN$", "C:\\windows", "Remote Admin", "Network", "0"},
    {"0", "Pipes", "", "Plain IPC", "IPC", "0"},
    {"1", "Public", "C:\\Public", "Read only, one user", "Disk", "1"},
    {"1", "Upload", "C:\\Upload", "Writable", "Disk", "0"},
    {"1", "Tools", "C:\\Tools", "Executable", "Disk", "0"},
    {"1", "Trash", "C:\\Trash", "Deletable", "Disk", "0"},
    {"0", "Docs", "C:\\Docs", "Other bits", "Disk", "0"},
    {"0", "Laser", "LPT1:", "Printer", "Printer", "0"},
    {"1", "Modem", "COM1", "Device", "Device", "3"},
    {"0", "Odd", "C:\\Odd", "", "Network", "0"},
    {"0", "Caf\xe9", "C:\\Caf\xe9", "R\xe9sum\xe9s", "Disk", "0"},   // code page 1252
};

std::string ResultFileOf(const ExpectedShare* shares, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        const ExpectedShare& s = shares[i];
        text += std::string(s.flag) + "=" + s.name + "=" + s.path + "=" + s.comment + "=" + s.type + "=" +
                s.connections + "\r\n";
    }
    return text;
}

std::string NtLogOf(const ExpectedShare* shares, size_t count)
{
    std::string text = kShareBanner;
    for (size_t i = 0; i < count; ++i)
    {
        const ExpectedShare& s = shares[i];
        text += std::string("Shared Resource Name    :") + s.name + "\r\n" + "Shared Resource Comment :" + s.comment +
                "\r\n" + "Shared Resource Path    :" + s.path + "\r\n" + "Share Status            :" +
                (s.flag[0] == '1' ? "Dangerous Share or Unnecessary Share" : "Normal") + "\r\n\r\n";
    }
    return text;
}

class ShareScannerTest : public ::testing::Test
{
protected:
    testutil::ScopedWorkDir m_work;
};

// Wine's own NetShareEnum answers "not supported": the section keeps its heading only.
TEST_F(ShareScannerTest, FailingSystemListWritesTheHeadingOnly)
{
    ScanRun run = RunScan(ScanSharedResources);
    EXPECT_EQ(kShareBanner, run.log);
    EXPECT_TRUE(testutil::FileExists("sharedresource.tmp"));
    EXPECT_EQ("", testutil::ReadFileBytes("sharedresource.tmp"));
    EXPECT_EQ(0, run.found);
}

TEST_F(ShareScannerTest, ResultFileThatCannotBeCreatedStopsTheScan)
{
    ASSERT_TRUE(CreateDirectoryA("sharedresource.tmp", NULL));
    ScanRun run = RunScan(ScanSharedResources);
    EXPECT_EQ(0, run.found);
    EXPECT_EQ("", run.log);
}

// The library named by the "ShareLibrary" value that earlier builds read is not loaded: nothing
// a user can write selects the code the scanner runs.
TEST_F(ShareScannerTest, AShareLibrarySettingIsIgnored)
{
    testutil::ScopedRegString setting(HKEY_CURRENT_USER, "Software\\Sentrova", "ShareLibrary",
                                      HelperPath("sys_netapi.dll"));
    ScanRun run = RunScan(ScanSharedResources);
    EXPECT_EQ(kShareBanner, run.log);
    EXPECT_EQ(0, run.found);
    EXPECT_EQ(NULL, GetModuleHandleA("sys_netapi.dll"));
}

// A test copy of the scanner's runner finds the stand-in netapi32.dll beside it through the
// normal library search; the stand-in answers with records whose judging is known and records
// the calls made to it.
class CannedSharesTest : public ShareScannerTest
{
protected:
    CannedSharesTest() : m_program("sys_runscan.exe", "share_scan_standin.exe") {}
    ~CannedSharesTest() override { SetEnvironmentVariableA("SYS_NETAPI_CASE", NULL); }

    // Runs the share scanner in the copy; its count is the exit code.
    int RunCopy()
    {
        DeleteFileA("netapi-calls.txt");
        return testutil::RunProcess("\"" + m_program.Path() + "\" share", 60000, m_work.Path().c_str());
    }

    standin::ScopedNetapiProgram m_program;
};

TEST_F(CannedSharesTest, JudgesLevel2RecordsAndFreesTheirBuffer)
{
    ASSERT_TRUE(m_program.IsReady());
    ASSERT_EQ(1252u, GetACP());
    EXPECT_EQ(5, RunCopy());
    const size_t count = sizeof(kCannedShares) / sizeof(kCannedShares[0]);
    EXPECT_EQ(ResultFileOf(kCannedShares, count), testutil::ReadFileBytes("sharedresource.tmp"));
    EXPECT_EQ(NtLogOf(kCannedShares, count), testutil::ReadFileBytes("scan.log"));
    EXPECT_EQ("NetShareEnum 2\r\nNetApiBufferFree\r\n", standin::NetapiCalls());
}

TEST_F(CannedSharesTest, EmptyOrFailingListWritesTheHeadingOnly)
{
    ASSERT_TRUE(m_program.IsReady());
    const struct
    {
        const char* answer;
        const char* calls;   // a failing call hands out no buffer to free
    } cases[] = {{"empty", "NetShareEnum 2\r\nNetApiBufferFree\r\n"}, {"fail", "NetShareEnum 2\r\n"}};
    for (const auto& c : cases)
    {
        SetEnvironmentVariableA("SYS_NETAPI_CASE", c.answer);
        EXPECT_EQ(0, RunCopy()) << c.answer;
        EXPECT_EQ(kShareBanner, testutil::ReadFileBytes("scan.log")) << c.answer;
        EXPECT_EQ("", testutil::ReadFileBytes("sharedresource.tmp")) << c.answer;
        EXPECT_EQ(c.calls, standin::NetapiCalls()) << c.answer;
    }
}

// The override is the copy's alone: the program under its own name keeps the system's library.
TEST_F(CannedSharesTest, TheProgramUnderItsOwnNameUsesTheSystemLibrary)
{
    ASSERT_TRUE(m_program.IsReady());
    EXPECT_EQ(0, testutil::RunProcess("\"" + HelperPath("sys_runscan.exe") + "\" share", 60000, m_work.Path().c_str()));
    EXPECT_EQ(kShareBanner, testutil::ReadFileBytes("scan.log"));
    EXPECT_EQ("", standin::NetapiCalls());
}

// A 64-bit program never meets the 9x family: told by Wine that it runs on Windows 98, the scan
// neither loads a share library nor calls one with the 9x arguments.
TEST_F(CannedSharesTest, Win9xReportedToA64BitProgramWritesTheHeadingOnly)
{
    ASSERT_TRUE(m_program.IsReady());
    testutil::ScopedWineVersion win98("share_scan_standin.exe", "win98");
    EXPECT_EQ(0, RunCopy());
    EXPECT_EQ(kShareBanner, testutil::ReadFileBytes("scan.log"));
    EXPECT_EQ("", testutil::ReadFileBytes("sharedresource.tmp"));
    EXPECT_EQ("", standin::NetapiCalls());
}

TEST(ShareTypeNames, NtAndWin9xTables)
{
    EXPECT_STREQ("Disk", NtShareTypeName(0));
    EXPECT_STREQ("Printer", NtShareTypeName(1));
    EXPECT_STREQ("Device", NtShareTypeName(2));
    EXPECT_STREQ("IPC", NtShareTypeName(3));
    EXPECT_STREQ("Network", NtShareTypeName(4));
    EXPECT_STREQ("Network", NtShareTypeName(0x80000000u));
    EXPECT_STREQ("Network", NtShareTypeName(0x80000003u));

    EXPECT_STREQ("Disk Driver", Win9xShareTypeName(0));
    EXPECT_STREQ("Print queue", Win9xShareTypeName(1));
    EXPECT_STREQ("Communication device", Win9xShareTypeName(2));
    EXPECT_STREQ("Interprocess communication (IPC)", Win9xShareTypeName(3));
    EXPECT_STREQ("Unknown", Win9xShareTypeName(4));
    EXPECT_STREQ("Unknown", Win9xShareTypeName(0xFF));

    // Only write, execute and delete permission count, and any open connection.
    EXPECT_FALSE(IsDangerousShare(0x01 | 0x04 | 0x20 | 0x40, 0));
    EXPECT_TRUE(IsDangerousShare(0x01, 1));
    EXPECT_TRUE(IsDangerousShare(0x02, 0));
    EXPECT_TRUE(IsDangerousShare(0x08, 0));
    EXPECT_TRUE(IsDangerousShare(0x10, 0));
}

// Memory below 4 GB, so that the 32-bit text pointers of level-50 records can point into it.
class LowMemory
{
public:
    LowMemory() : m_base(NULL), m_used(0)
    {
        for (ULONG_PTR address = 0x10000000; address < 0xF0000000 && !m_base; address += 0x01000000)
            m_base = static_cast<char*>(VirtualAlloc(reinterpret_cast<void*>(address), kSize, MEM_RESERVE | MEM_COMMIT,
                                                     PAGE_READWRITE));
    }
    ~LowMemory()
    {
        if (m_base)
            VirtualFree(m_base, 0, MEM_RELEASE);
    }
    bool IsValid() const { return m_base != NULL; }
    // Copies text into the block; returns its address as the records hold it.
    DWORD Place(const char* text)
    {
        char* target = m_base + m_used;
        memcpy(target, text, strlen(text) + 1);
        m_used += strlen(text) + 1;
        return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(target));
    }

private:
    static const SIZE_T kSize = 64 * 1024;
    char* m_base;
    size_t m_used;
};

// One level-50 record: name (13), type (1), flags (2), comment (4), path (4), passwords (9 + 9).
void LayOutRecord(BYTE* record, const char* name, size_t nameBytes, BYTE type, DWORD comment, DWORD path)
{
    memset(record, 0, SHARE50_RECORD_SIZE);
    memcpy(record, name, nameBytes);
    record[13] = type;
    record[14] = 0x81;
    record[15] = 0x01;
    memcpy(record + 16, &comment, 4);
    memcpy(record + 20, &path, 4);
    memcpy(record + 24, "RWPASS", 6);
    memcpy(record + 33, "ROPASS", 6);
}

TEST(ShareRecords50, WalksTheRecordsAndSkipsOneWhoseTextCannotBeRead)
{
    testutil::ScopedWorkDir work;
    LowMemory texts;
    ASSERT_TRUE(texts.IsValid());
    BYTE buffer[SHARE50_BUFFER_SIZE];
    memset(buffer, 0, sizeof(buffer));
    const DWORD unreadable = 0x10;
    LayOutRecord(buffer + 0 * 42, "DATA", 5, 0, texts.Place("Data disk"), texts.Place("C:\\DATA"));
    LayOutRecord(buffer + 1 * 42, "LASER", 6, 1, texts.Place("Laser printer"), texts.Place("LPT1"));
    LayOutRecord(buffer + 2 * 42, "BROKEN", 7, 0, unreadable, texts.Place("C:\\BROKEN"));
    LayOutRecord(buffer + 3 * 42, "COM", 4, 2, texts.Place("Modem line"), texts.Place("COM1"));
    LayOutRecord(buffer + 4 * 42, "IPC$", 5, 3, texts.Place("Remote IPC"), 0);
    LayOutRecord(buffer + 5 * 42, "THIRTEENCHARS", 13, 9, texts.Place("No zero after the name"), texts.Place("C:\\ODD"));

    HANDLE result = CreateFileA("result.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    HANDLE log = CreateFileA("log.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    WriteShare50Records(buffer, sizeof(buffer), 6, log, result);
    // A count larger than the buffer holds stops at the buffer's end.
    WriteShare50Records(buffer, 2 * SHARE50_RECORD_SIZE, 6, log, result);
    CloseHandle(result);
    CloseHandle(log);

    const std::string lines = "0=DATA=C:\\DATA=Data disk=Disk Driver=0\r\n"
                              "0=LASER=LPT1=Laser printer=Print queue=0\r\n"
                              "0=COM=COM1=Modem line=Communication device=0\r\n"
                              "0=IPC$==Remote IPC=Interprocess communication (IPC)=0\r\n"
                              "0=THIRTEENCHARS=C:\\ODD=No zero after the name=Unknown=0\r\n"
                              "0=DATA=C:\\DATA=Data disk=Disk Driver=0\r\n"
                              "0=LASER=LPT1=Laser printer=Print queue=0\r\n";
    EXPECT_EQ(lines, testutil::ReadFileBytes("result.txt"));
    EXPECT_EQ(lines, testutil::ReadFileBytes("log.txt"));
}
}
