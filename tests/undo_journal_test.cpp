// The undo journal through the repair functions: what each kind of change records, the undo that
// puts it back exactly (a key tree of every value type, a file with odd attributes and times, the
// hosts file, the provider order), and journals that are damaged or point elsewhere, which are
// refused whole with nothing written.
#include <gtest/gtest.h>
#include <ws2spi.h>
#include <lmcons.h>
#include <lmshare.h>
#include <lmaccess.h>
#include <windows.h>
#include <sddl.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/settings_file.h"
#include "base/hosts_path.h"
#include "base/regutil.h"
#include "repair/journal.h"
#include "repair/journal_seal.h"
#include "repair/repair.h"
#include "tests/testutil.h"
#include "tests/undo_test_util.h"

using undotest::DumpFile;
using undotest::DumpTree;
using undotest::ReadLines;
using undotest::WriteLines;

namespace
{
// Scratch key under HKEY_CURRENT_USER that the registry tests build in; SetUp and TearDown both
// delete its whole tree, so no values carry over from one test to the next.
const char kScratch[] = "Software\\SentrovaUndoTest";

class UndoJournalTest : public ::testing::Test
{
protected:
    // Closes any journal an earlier test left open and turns journaling on before the scratch key
    // is cleared, so the repairs of this test are recorded.
    void SetUp() override
    {
        CloseCurrentJournal();
        SetJournalEnabled(TRUE);
        DeleteRegTree(HKEY_CURRENT_USER, kScratch);
    }
    void TearDown() override
    {
        // The journal's file is open until the process forgets it; the work folder goes next.
        CloseCurrentJournal();
        DeleteRegTree(HKEY_CURRENT_USER, kScratch);
    }

    // Appends one level below the scratch key: Key("Run") is kScratch, a backslash, then Run, and
    // Key("New\\Deeper") goes two levels down.
    static std::string Key(const std::string& below) { return std::string(kScratch) + "\\" + below; }

    // Checks the return of UndoJournalFile with a non-fatal EXPECT rather than an ASSERT, so the
    // report still comes back and the caller's checks on changes, undone and failures still run.
    static JournalUndoReport Undo(const std::string& journal, BOOL expected = TRUE)
    {
        JournalUndoReport report;
        EXPECT_EQ(expected, UndoJournalFile(journal.c_str(), &report));
        return report;
    }

    // Work folder for the test; relative paths such as "backup", "backup\\Quarantine" and
    // "settings.svb" are written inside it, and its removal follows TearDown.
    testutil::ScopedWorkDir m_work;
};

// One catalogue entry of zeros, as a provider record writes its entries.
std::string ZeroEntryHex()
{
    // Two hex digits per byte, so one zeroed WSAPROTOCOL_INFOW entry is 2 *
    // sizeof(WSAPROTOCOL_INFOW) characters of '0'.
    return std::string(2 * sizeof(WSAPROTOCOL_INFOW), '0');
}

// Deterministic filler: a linear congruential step per byte, keeping bits 16 to 23 of the state.
// The same size and seed always give the same bytes, which lets a test build the expected content
// again, as in Bytes(70000, 7).
std::string Bytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Builds 1000 values spread over four keys, with cycling types and odd names, plus a key with no
// values, then deletes the tree with one repair and checks the undo brings back an identical dump.
TEST_F(UndoJournalTest, AKeyTreeOfAThousandValuesOfEveryTypeComesBackExactly)
{
    // Every type the registry knows, and names that need the journal's escapes.
    const DWORD kTypes[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_LINK,
                            REG_MULTI_SZ, REG_RESOURCE_LIST, REG_FULL_RESOURCE_DESCRIPTOR,
                            REG_RESOURCE_REQUIREMENTS_LIST, REG_QWORD};
    const char* const kOddNames[] = {"", "with \"quotes\"", "100% sure", "tab\there", "line\r\nbreak", " blank "};
    const std::string tree = Key("Tree");
    const std::string branches[] = {tree, tree + "\\Branch", tree + "\\Branch\\Twig", tree + "\\Other"};
    for (int i = 0; i < 1000; ++i)
    {
        // The first six values take the odd names; the empty name is the key's default value, the
        // rest are "value 6" to "value 999".
        std::string name = i < 6 ? kOddNames[i] : "value " + std::to_string(i);
        DWORD type = kTypes[i % 12];
        // Length is zero when i is a multiple of 7, else (i * 37) % 300: i = 8 gives 296 bytes, i
        // = 9 gives 333 % 300 = 33 bytes. Type cycles with i % 12 and the key with i % 4.
        std::string data = Bytes(static_cast<size_t>(i % 7 == 0 ? 0 : (i * 37) % 300), static_cast<unsigned>(i));
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, branches[i % 4], name.c_str(), type, data));
    }
    HKEY empty = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, (tree + "\\Empty").c_str(), &empty));
    RegCloseKey(empty);
    const std::string before = DumpTree(HKEY_CURRENT_USER, tree);

    // Deleting the tree is one repair, so the journal holds one change for all 1000 values and the
    // empty key.
    ASSERT_TRUE(RepairDeleteRegKeyTree(HKEY_CURRENT_USER, kScratch, "Tree").Done());
    ASSERT_EQ("(missing)", DumpTree(HKEY_CURRENT_USER, tree));

    JournalUndoReport report = Undo(CurrentJournalPath());
    EXPECT_EQ(1, report.changes);
    // The streamed failures[0] is evaluated only when the expectation fails, that is when the
    // vector is not empty, so the index never reads past an empty vector.
    EXPECT_TRUE(report.failures.empty()) << report.failures[0];
    EXPECT_EQ(before, DumpTree(HKEY_CURRENT_USER, tree));
}

TEST_F(UndoJournalTest, ValuesSetCreatedAndDeletedGoBackToWhatTheyWere)
{
    const std::string run = Key("Run");
    // 21 bytes: 20 characters of path and its terminating NUL, kept as part of the data.
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, run, "Backup", REG_EXPAND_SZ,
                                                   std::string("%ProgramFiles%\\b.exe\0", 21)));
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, run, "Start", REG_SZ, std::string("x\0", 2)));
    const std::string before = DumpTree(HKEY_CURRENT_USER, kScratch);

    EXPECT_TRUE(RepairDeleteRegValue(HKEY_CURRENT_USER, run.c_str(), "Backup").Done());
    EXPECT_TRUE(RepairSetRegDword(HKEY_CURRENT_USER, run.c_str(), "Start", 7).Done());
    // Creates a value under two keys that do not exist yet; because the final dump of the whole
    // scratch tree must equal before, the undo also has to remove New and New\\Deeper.
    EXPECT_TRUE(RepairCreateRegValue(HKEY_CURRENT_USER, Key("New\\Deeper").c_str(), "v", REG_SZ, " ", 2).Done());
    // Failed changes are voided: undo does not count or touch them.
    EXPECT_FALSE(RepairDeleteRegValue(HKEY_CURRENT_USER, run.c_str(), "Nothing").Done());
    // Only three changes succeed; the delete of a missing value fails and its record is voided, so
    // both the summary and the undo count 3.
    ASSERT_NE(before, DumpTree(HKEY_CURRENT_USER, kScratch));

    int changes = 0;
    ASSERT_TRUE(ReadJournalSummary(CurrentJournalPath(), &changes));
    EXPECT_EQ(3, changes);
    JournalUndoReport report = Undo(CurrentJournalPath());
    EXPECT_EQ(3, report.changes);
    EXPECT_TRUE(report.failures.empty()) << report.failures[0];
    EXPECT_EQ(before, DumpTree(HKEY_CURRENT_USER, kScratch));
}

TEST_F(UndoJournalTest, ADeletedFileWaitsInTheQuarantineAndComesBackWithItsAttributesAndTimes)
{
    // 70000 bytes with a space in the name; the times and the hidden, system, read-only and
    // archive bits are set so the dump taken before covers all of them.
    const std::string path = m_work.Path() + "\\odd file.exe";
    testutil::WriteFileBytes(path, Bytes(70000, 7));
    FILETIME created = {0x12345678, 0x01B00000};   // 1999
    FILETIME written = {0x9ABCDEF0, 0x01E00000};   // 2107
    ASSERT_TRUE(testutil::SetFileTimes(path, &created, &written));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    const std::string before = DumpFile(path);

    // Two repairs, two changes: attributes first, then the delete, which moves the content into
    // the quarantine folder.
    ASSERT_TRUE(RepairSetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL).Done());
    ASSERT_TRUE(RepairDeleteFile(path.c_str()).Done());
    EXPECT_EQ("(missing)", DumpFile(path));
    std::vector<std::string> lines = ReadLines(CurrentJournalPath());
    // The head, then each change with its record, each write followed by its seal.
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ("Change DeleteFile", lines[5]);
    EXPECT_EQ(0u, lines[7].find("Seal "));
    // The record's first field is the quoted file path; the sequence quote, space, quote ends it
    // and opens the second field, so +3 lands on the first character of the quarantine copy's
    // name, read up to its closing quote.
    size_t copyStart = lines[6].find("\" \"") + 3;
    std::string copy = lines[6].substr(copyStart, lines[6].find('"', copyStart) - copyStart);
    EXPECT_FALSE(testutil::FileExists(path));
    // The copy is found under the work folder's backup\\Quarantine and must hold the original
    // bytes.
    EXPECT_EQ(Bytes(70000, 7), testutil::ReadFileBytes("backup\\Quarantine\\" + copy));

    JournalUndoReport report = Undo(CurrentJournalPath());
    EXPECT_TRUE(report.failures.empty()) << report.failures[0];
    EXPECT_EQ(before, DumpFile(path));
    // Drops the read-only, hidden and system bits the undo put back, so the file is plain again
    // when the work folder is removed.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(UndoJournalTest, AFileThatTookTheDeletedOnesPlaceIsNotOverwritten)
{
    const std::string path = m_work.Path() + "\\taken.txt";
    testutil::WriteFileBytes(path, "old");
    ASSERT_TRUE(RepairDeleteFile(path.c_str()).Done());
    testutil::WriteFileBytes(path, "new");
    JournalUndoReport report = Undo(CurrentJournalPath());
    EXPECT_EQ(1, report.failed);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_NE(std::string::npos, report.failures[0].find(path)) << report.failures[0];
    EXPECT_EQ("new", testutil::ReadFileBytes(path));
}

// A delete that failed (the file held open) leaves its record voided: the journal stays whole.
TEST_F(UndoJournalTest, ADeleteThatFailedLeavesTheJournalRestorable)
{
    const std::string held = m_work.Path() + "\\held.dll";
    const std::string gone = m_work.Path() + "\\gone.dll";
    testutil::WriteFileBytes(held, "held");
    testutil::WriteFileBytes(gone, "gone");
    // Opened with FILE_SHARE_READ alone, so deletion is refused by Windows while this handle is
    // open.
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_FALSE(RepairDeleteFile(held.c_str()).Done());
    CloseHandle(holder);
    EXPECT_TRUE(RepairDeleteFile(gone.c_str()).Done());
    // Only the delete of gone counts as a change; held was never removed, and undo leaves it with
    // its content.
    JournalUndoReport report = Undo(CurrentJournalPath());
    EXPECT_EQ(1, report.changes);
    EXPECT_TRUE(report.failures.empty()) << report.failures[0];
    EXPECT_EQ("gone", testutil::ReadFileBytes(gone));
    EXPECT_EQ("held", testutil::ReadFileBytes(held));
}

TEST_F(UndoJournalTest, TheHostsFileGetsItsPreviousContentBack)
{
    char hosts[MAX_PATH];
    ASSERT_TRUE(GetHostsFilePath(hosts, sizeof(hosts)));
    // The real hosts file is saved here and put back when keep goes out of scope.
    testutil::ScopedFileRestore keep(hosts);
    // 49 bytes: 43 of text lines, an embedded NUL, "tail" and the literal's closing NUL, so the
    // restore must be byte-exact, not line by line.
    testutil::WriteFileBytes(hosts, std::string("127.0.0.1 localhost\r\n1.2.3.4 evil.example\r\n\0tail", 49));
    const std::string before = DumpFile(hosts);

    // Leaves only the first 21 bytes, the localhost line with its CRLF.
    ASSERT_TRUE(RepairReplaceFile(hosts, "127.0.0.1 localhost\r\n", 21).Done());
    ASSERT_NE(before, DumpFile(hosts));
    JournalUndoReport report = Undo(CurrentJournalPath());
    EXPECT_TRUE(report.failures.empty()) << report.failures[0];
    EXPECT_EQ(before, DumpFile(hosts));
}

// A catalogue in memory: the order the repair writes, and the one undo writes back.
std::vector<DWORD> g_order;

// Fake enumeration with the usual two-call protocol: a null or too small buffer gets the size
// needed and WSAENOBUFS; a large enough one gets one zeroed entry per id in g_order, so 4 ids need
// 4 * sizeof(WSAPROTOCOL_INFOW) bytes.
int WSAAPI FakeEnumProtocols(LPINT, LPWSAPROTOCOL_INFOW buffer, LPDWORD length, LPINT error)
{
    DWORD needed = static_cast<DWORD>(g_order.size() * sizeof(WSAPROTOCOL_INFOW));
    if (!buffer || *length < needed)
    {
        *length = needed;
        *error = WSAENOBUFS;
        return SOCKET_ERROR;
    }
    for (size_t i = 0; i < g_order.size(); ++i)
    {
        memset(&buffer[i], 0, sizeof(buffer[i]));
        buffer[i].dwCatalogEntryId = g_order[i];
    }
    return static_cast<int>(g_order.size());
}

// Fake order write: g_order becomes exactly the ids given, so the test can read what the repair
// and then the undo wrote.
int WSAAPI FakeWriteOrder(LPDWORD ids, DWORD count)
{
    g_order.assign(ids, ids + count);
    return 0;
}

TEST_F(UndoJournalTest, TheProviderOrderIsWrittenBackAsItWas)
{
    // The call table is copied before the fakes go in and copied back after the undo, so later
    // tests use the real catalogue calls.
    CatalogueCalls saved = CatalogueApi();
    CatalogueApi().enumProtocols = FakeEnumProtocols;
    CatalogueApi().writeProviderOrder = FakeWriteOrder;
    g_order = {1001, 1002, 1003, 1004};
    DWORD changed[] = {1004, 1001, 1003, 1002};
    EXPECT_TRUE(RepairWriteProviderOrder(changed, 4).Done());
    // The repair has written the new order; the undo must write the order read before it, 1001 to
    // 1004.
    EXPECT_EQ(std::vector<DWORD>(changed, changed + 4), g_order);
    JournalUndoReport report = Undo(CurrentJournalPath());
    CatalogueApi() = saved;
    EXPECT_TRUE(report.failures.empty()) << report.failures[0];
    EXPECT_EQ((std::vector<DWORD>{1001, 1002, 1003, 1004}), g_order);
}

TEST_F(UndoJournalTest, AChangeWhoseRecordCannotBeWrittenIsNotMade)
{
    // A file where the "backup" folder should be: no journal can be made.
    testutil::WriteFileBytes("backup", "in the way");
    const std::string run = Key("Run");
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, run, "Keep", REG_SZ, std::string("k\0", 2)));
    const std::string file = m_work.Path() + "\\keep.exe";
    testutil::WriteFileBytes(file, "MZ");

    RepairResult value = RepairDeleteRegValue(HKEY_CURRENT_USER, run.c_str(), "Keep");
    EXPECT_EQ(REPAIR_NOT_RECORDED, value.outcome);
    EXPECT_EQ(static_cast<DWORD>(REPAIR_ERROR_NOT_RECORDED), value.error);
    EXPECT_EQ(REPAIR_NOT_RECORDED, RepairDeleteFile(file.c_str()).outcome);
    EXPECT_EQ(REPAIR_NOT_RECORDED, RepairDeleteRegKeyTree(HKEY_CURRENT_USER, kScratch, "Run").outcome);
    EXPECT_NE("(missing)", DumpTree(HKEY_CURRENT_USER, run));
    EXPECT_EQ("MZ", testutil::ReadFileBytes(file));
    char text[512];
    // The not-recorded error code maps to the text NotRecordedMessage gives.
    RepairErrorText(value.error, text, sizeof(text));
    EXPECT_STREQ(NotRecordedMessage(), text);
}

// A journal with three deleted values, then one line changed: nothing of it may be put back.
TEST_F(UndoJournalTest, ADamagedOrRedirectedJournalIsRefusedWholeWithNothingWritten)
{
    const std::string run = Key("Run");
    const std::string quoted = "\"HKCU\\" + run + "\"";
    for (const char* name : {"One", "Two", "Three"})
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, run, name, REG_SZ, std::string("v\0", 2)));
    for (const char* name : {"One", "Two", "Three"})
        ASSERT_TRUE(RepairDeleteRegValue(HKEY_CURRENT_USER, run.c_str(), name).Done());
    const std::string journal = CurrentJournalPath();
    CloseCurrentJournal();
    const std::vector<std::string> good = ReadLines(journal);
    // The head and each change's head and record, each write followed by its seal.
    ASSERT_EQ(11u, good.size());
    ASSERT_EQ("Value " + quoted + " \"Two\" 1 7600", good[6]);
    ASSERT_EQ(0u, good[7].find("Seal "));
    const std::string afterRepair = DumpTree(HKEY_CURRENT_USER, kScratch);

    // Each case swaps one line for a bad one, or appends it, and expects the whole journal refused
    // at that line with the scratch tree left as the repair left it.
    struct Case
    {
        const char* what;
        int line;            // 1-based line that is replaced (0: appended at the end)
        std::string text;
    };
    const Case kCases[] = {
        {"another key, outside the places", 7, "Value \"HKCU\\Environment\" \"Two\" 1 7600"},
        {"another root", 7, "Value \"HKLM\\SYSTEM\\CurrentControlSet\\Control\" \"Two\" 1 7600"},
        {"a place itself", 7, "NoKey \"HKLM\\SOFTWARE\""},
        {"a path climbing out", 7, "Value \"HKCU\\Software\\..\\..\\Environment\" \"Two\" 1 7600"},
        {"an unknown root", 7, "Value \"HKXX\\Software\\A\" \"Two\" 1 7600"},
        {"odd hex", 7, "Value " + quoted + " \"Two\" 1 760"},
        {"no hex", 7, "Value " + quoted + " \"Two\" 1 76ZZ"},
        {"a type that is no number", 7, "Value " + quoted + " \"Two\" REG_SZ 7600"},
        {"an open quotation", 7, "Value " + quoted + " \"Two 1 7600"},
        {"a bad escape", 7, "Value " + quoted + " \"T%wo\" 1 7600"},
        {"an unknown record", 7, "Wipe " + quoted},
        {"a missing field", 7, "Value " + quoted + " \"Two\" 1"},
        {"another head", 1, "Sentrova-Journal: 3"},
        {"a file outside any drive", 0, "File \"\\\\server\\share\\x.exe\" \"q.bin\" 00000020 "
                                        "0000000000000000 0000000000000000 0000000000000000"},
        {"a quarantine copy that is not there", 0, "File \"C:\\x.exe\" \"" + journal.substr(7, journal.size() - 11) +
                                                      "-9.bin\" 00000020 0000000000000000 0000000000000000 "
                                                      "0000000000000000"},
        {"a copy from elsewhere", 0, "File \"C:\\x.exe\" \"..\\..\\x.bin\" 00000020 0000000000000000 "
                                    "0000000000000000 0000000000000000"},
        {"content for another file", 0, "NoContent \"C:\\windows\\system32\\kernel32.dll\""},
        {"a service path", 0, "Service \"..\\x\" 2 running"},
        {"a device name", 0, "Attributes \"C:\\temp\\nul.txt\" 00000020"},
        {"a network drive's path", 0, "Attributes \"\\\\server\\share\\x.exe\" 00000020"},
        {"a provider library on a share", 0, "Provider {11111111-2222-3333-4444-555555555555} "
                                             "\"\\\\host\\share\\x.dll\" " + ZeroEntryHex()},
        {"a record after a void", 0, "Void"},
    };
    for (const Case& test : kCases)
    {
        std::vector<std::string> lines = good;
        int line = test.line;
        // Appended lines go after the last seal; the line expected is the new last line, 12, or 13
        // for the void case, where a Value record is put after the Void and is the one refused.
        if (line == 0)
        {
            lines.push_back(test.text);
            if (std::string(test.what) == "a record after a void")
                lines.push_back("Value " + quoted + " \"Two\" 1 7600");
            line = static_cast<int>(lines.size());
        }
        else
            lines[static_cast<size_t>(line - 1)] = test.text;
        WriteLines(journal, lines);
        JournalUndoReport report;
        EXPECT_FALSE(UndoJournalFile(journal.c_str(), &report)) << test.what;
        EXPECT_EQ(line, report.badLine) << test.what;
        EXPECT_EQ(afterRepair, DumpTree(HKEY_CURRENT_USER, kScratch)) << test.what;
    }
    // A last line cut short, as a run that stopped in the middle of writing leaves it.
    WriteLines(journal, good);
    const std::string whole = testutil::ReadFileBytes(journal);
    testutil::WriteFileBytes(journal, whole.substr(0, whole.size() - 3));
    JournalUndoReport cut;
    EXPECT_FALSE(UndoJournalFile(journal.c_str(), &cut));
    EXPECT_EQ(11, cut.badLine);
    EXPECT_EQ(afterRepair, DumpTree(HKEY_CURRENT_USER, kScratch));
    // None of the redirecting cases may have written a Two value under Environment.
    EXPECT_EQ(std::string::npos, DumpTree(HKEY_CURRENT_USER, "Environment").find("\"Two\""));

    // The journal as written undoes all three.
    WriteLines(journal, good);
    JournalUndoReport report = Undo(journal);
    EXPECT_EQ(3, report.changes);
    EXPECT_EQ(3, report.undone);
    EXPECT_NE(std::string::npos, DumpTree(HKEY_CURRENT_USER, run).find("\"Two\" 1 7600"));
}

// The lines again, each "Seal" line replaced by the MAC under key of every byte before it.
std::vector<std::string> Sealed(const std::vector<std::string>& lines, const std::string& key)
{
    CJournalMac mac;
    EXPECT_TRUE(mac.Start(key));
    std::vector<std::string> sealed;
    for (const std::string& line : lines)
    {
        std::string text = line;
        if (line.compare(0, 5, "Seal ") == 0 || line == "Seal")
        {
            std::string digits;
            EXPECT_TRUE(mac.Current(&digits));
            text = "Seal " + digits;
        }
        std::string bytes = text + "\r\n";
        mac.Add(bytes.data(), bytes.size());
        sealed.push_back(text);
    }
    return sealed;
}

// A key of the secret's length, used to seal journals as someone holding another key would.
const std::string kForeignKey(JOURNAL_SECRET_BYTES, '\x5A');

TEST(JournalSealTest, TheSealIsHmacSha256OverEveryByteSoFar)
{
    // RFC 4231, test cases 1 and 2, the message given whole and in pieces.
    struct Case
    {
        std::string key;
        std::vector<std::string> pieces;
        const char* mac;
    };
    const Case kCases[] = {
        {std::string(20, '\x0b'), {"Hi There"}, "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7"},
        {"Jefe", {"what do ya want ", "for nothing?"}, "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843"},
        {"Jefe", {"what do ya want for nothing?"}, "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843"},
    };
    // Current is read after every piece and the last read must equal the whole message's MAC, so
    // reading a MAC midway must not end it; the digits are 64 uppercase hex characters.
    for (const Case& test : kCases)
    {
        CJournalMac mac;
        ASSERT_TRUE(mac.Start(test.key));
        std::string digits;
        for (const std::string& piece : test.pieces)
        {
            ASSERT_TRUE(mac.Add(piece.data(), piece.size()));
            ASSERT_TRUE(mac.Current(&digits));   // taken between pieces, it must not end the message
        }
        EXPECT_EQ(test.mac, digits) << test.pieces[0];
    }
}

TEST(JournalSealTest, TheSecretIsKeptProtectedWhereOnlyAdministratorsAndSystemReachIt)
{
    std::string secret;
    // Two loads return the same secret of JOURNAL_SECRET_BYTES bytes, so it is made once and then
    // read back.
    ASSERT_TRUE(LoadJournalSecret(&secret));
    EXPECT_EQ(static_cast<size_t>(JOURNAL_SECRET_BYTES), secret.size());
    std::string again;
    ASSERT_TRUE(LoadJournalSecret(&again));
    EXPECT_EQ(secret, again);

    HKEY key = NULL;
    // KEY_WOW64_64KEY reads the 64-bit view of HKLM, where the secret is expected.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sentrova\\Journal", 0,
                                           KEY_READ | KEY_WOW64_64KEY, &key));
    BYTE security[1024];
    DWORD size = sizeof(security);
    ASSERT_EQ(ERROR_SUCCESS, RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, security, &size));
    char* text = NULL;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(security, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                     &text, NULL));
    // Protected DACL (P), so nothing is inherited from the parent; full access (GA) for built-in
    // administrators (BA) and local system (SY), passed on to subkeys and objects (OICI).
    EXPECT_STREQ("D:P(A;OICI;GA;;;BA)(A;OICI;GA;;;SY)", text);
    LocalFree(text);
    std::string stored(4096, '\0');
    DWORD type = 0;
    size = static_cast<DWORD>(stored.size());
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Secret", NULL, &type, reinterpret_cast<BYTE*>(&stored[0]), &size));
    RegCloseKey(key);
    stored.resize(size);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    // The stored value is REG_BINARY and does not contain the secret's bytes as they are.
    EXPECT_EQ(std::string::npos, stored.find(secret)) << "the secret is stored as it is";
}

// The journal of three deleted values, changed in a byte, cut, or sealed with another key.
TEST_F(UndoJournalTest, ASealedJournalChangedCutOrSealedElsewhereIsRefusedWhole)
{
    const std::string run = Key("Run");
    for (const char* name : {"One", "Two", "Three"})
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, run, name, REG_SZ, std::string("v\0", 2)));
    for (const char* name : {"One", "Two", "Three"})
        ASSERT_TRUE(RepairDeleteRegValue(HKEY_CURRENT_USER, run.c_str(), name).Done());
    const std::string journal = CurrentJournalPath();
    CloseCurrentJournal();
    const std::vector<std::string> good = ReadLines(journal);
    ASSERT_EQ(11u, good.size());
    // Format 2 is the sealed one; format 1, used below, has no seals.
    ASSERT_EQ("Sentrova-Journal: 2", good[0]);
    const std::string afterRepair = DumpTree(HKEY_CURRENT_USER, kScratch);

    struct Case
    {
        const char* what;
        std::function<std::vector<std::string>(std::vector<std::string>)> change;
        int badLine;
    };
    auto without = [](std::vector<std::string> lines, size_t first, size_t count) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first - 1),
                    lines.begin() + static_cast<std::ptrdiff_t>(first - 1 + count));
        return lines;
    };
    const Case kCases[] = {
        {"one digit of a value's data changed",
         [](std::vector<std::string> lines) {
             lines[6].replace(lines[6].size() - 4, 4, "7700");
             return lines;
         },
         8},
        {"the value's name changed and the seal after it made anew with another key",
         [](std::vector<std::string> lines) {
             lines[6].replace(lines[6].find("Two"), 3, "Owt");
             return Sealed(lines, kForeignKey);
         },
         2},
        {"written whole with another key", [](std::vector<std::string> lines) { return Sealed(lines, kForeignKey); }, 2},
        {"cut at the line end before the last seal", [&](std::vector<std::string> lines) { return without(lines, 11, 1); },
         9},
        {"cut at the line end after a change's head", [&](std::vector<std::string> lines) { return without(lines, 10, 2); },
         9},
        {"a seal between two changes taken out", [&](std::vector<std::string> lines) { return without(lines, 5, 1); }, 7},
        {"a change taken out of the middle", [&](std::vector<std::string> lines) { return without(lines, 6, 3); }, 8},
        {"no seal at all", [&](std::vector<std::string> lines) { return without(lines, 2, 10); }, 1},
        {"a line added after the last seal",
         [](std::vector<std::string> lines) {
             lines.push_back(lines[3]);
             return lines;
         },
         12},
    };
    for (const Case& test : kCases)
    {
        std::vector<std::string> lines = test.change(good);
        WriteLines(journal, lines);
        JournalUndoReport report;
        EXPECT_FALSE(UndoJournalFile(journal.c_str(), &report)) << test.what;
        EXPECT_EQ(test.badLine, report.badLine) << test.what;
        EXPECT_EQ(afterRepair, DumpTree(HKEY_CURRENT_USER, kScratch)) << test.what;
    }

    // Cut at the end of a change, the journal holds the changes before: those, and only those, come
    // back and are counted.
    WriteLines(journal, without(good, 9, 3));
    JournalUndoReport report = Undo(journal);
    EXPECT_EQ(2, report.changes);
    EXPECT_EQ(2, report.undone);
    const std::string values = DumpTree(HKEY_CURRENT_USER, run);
    EXPECT_NE(std::string::npos, values.find("\"One\" 1 7600")) << values;
    EXPECT_NE(std::string::npos, values.find("\"Two\" 1 7600")) << values;
    EXPECT_EQ(std::string::npos, values.find("\"Three\"")) << values;
}

// Journals planted in the backup folder by someone who cannot seal them, in both formats: a
// sealed one is refused at its first seal; one of the older format is refused unless the user
// vouched for it, and even then every record but a registry value's or key's is refused.
TEST_F(UndoJournalTest, PlantedJournalsAreRefused)
{
    // Names the journal and its quarantine copy the way repairs do, so base-1.bin is where a File
    // record would look for its copy.
    const std::string base = "Repairs-2026-01-02-03-04-05-77";
    const std::string path = "backup\\" + base + ".txt";
    CreateDirectoryA("backup", NULL);
    CreateDirectoryA("backup\\Quarantine", NULL);
    testutil::WriteFileBytes("backup\\Quarantine\\" + base + "-1.bin", "MZ planted program");
    const char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    const std::string winlogonBefore = DumpTree(HKEY_LOCAL_MACHINE, kWinlogon);
    const std::string plantedFile = m_work.Path() + "\\planted\\x.exe";
    const std::string times = " 00000020 0000000000000000 0000000000000000 0000000000000000";

    struct Case
    {
        const char* what;
        std::vector<std::string> records;   // after the head
        int refusedWhenVouched;             // the line refused even then; 0: a registry record, taken
    };
    const Case kCases[] = {
        {"the Winlogon Shell value", {"Change SetValue", "Value \"HKLM\\" + std::string(kWinlogon) +
                                                               "\" \"Shell\" 1 6576696C2E65786500"},
         0},
        {"a service's start type", {"Change SetStartType", "Service \"RpcSs\" 4 stopped"}, 3},
        {"a share of the whole drive", {"Change DeleteShare", "Share \"planted\" 0 0 4294967295 \"\" \"C:\\\""}, 3},
        {"a file from a planted copy",
         {"Change DeleteFile", "File \"" + plantedFile + "\" \"" + base + "-1.bin\"" + times}, 3},
        {"a provider library on a share",
         {"Change DeinstallProvider",
          "Provider {11111111-2222-3333-4444-555555555555} \"\\\\host\\share\\x.dll\" " + ZeroEntryHex()},
         3},
    };
    for (const Case& test : kCases)
    {
        std::vector<std::string> sealed = {"Sentrova-Journal: 2", "Seal"};
        sealed.insert(sealed.end(), test.records.begin(), test.records.end());
        sealed.push_back("Seal");
        WriteLines(path, Sealed(sealed, kForeignKey));
        JournalUndoReport report;
        EXPECT_FALSE(UndoJournalFile(path.c_str(), &report, TRUE)) << test.what;
        EXPECT_EQ(2, report.badLine) << test.what;

        std::vector<std::string> unsealed = {"Sentrova-Journal: 1"};
        unsealed.insert(unsealed.end(), test.records.begin(), test.records.end());
        WriteLines(path, unsealed);
        ASSERT_TRUE(IsUnsealedJournal(path.c_str()));
        JournalUndoReport unasked;
        EXPECT_FALSE(UndoJournalFile(path.c_str(), &unasked)) << test.what;
        EXPECT_EQ(1, unasked.badLine) << test.what;
        // The vouched run is made only for cases with a line number, so the Winlogon record is
        // never undone against the real key here.
        if (test.refusedWhenVouched)
        {
            JournalUndoReport vouched;
            EXPECT_FALSE(UndoJournalFile(path.c_str(), &vouched, TRUE)) << test.what;
            EXPECT_EQ(test.refusedWhenVouched, vouched.badLine) << test.what;
        }
        // After every case the machine's Winlogon key is as it was and the planted program was
        // never copied out.
        EXPECT_EQ(winlogonBefore, DumpTree(HKEY_LOCAL_MACHINE, kWinlogon)) << test.what;
        EXPECT_FALSE(testutil::FileExists(plantedFile)) << test.what;
    }
}

// A journal of the older format the user vouched for: its registry values come back.
TEST_F(UndoJournalTest, AnUnsealedJournalTheUserVouchedForPutsBackItsValues)
{
    const std::string run = Key("Run");
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, run, "Old", REG_SZ, std::string("v\0", 2)));
    const std::string before = DumpTree(HKEY_CURRENT_USER, run);
    ASSERT_TRUE(RepairDeleteRegValue(HKEY_CURRENT_USER, run.c_str(), "Old").Done());
    const std::string journal = CurrentJournalPath();
    CloseCurrentJournal();
    std::vector<std::string> lines;
    // Dropping the seal lines and writing a format 1 head makes the journal look like the older
    // format.
    for (const std::string& line : ReadLines(journal))
        if (line.compare(0, 5, "Seal ") != 0)
            lines.push_back(line);
    lines[0] = "Sentrova-Journal: 1";
    WriteLines(journal, lines);
    JournalUndoReport unasked;
    EXPECT_FALSE(UndoJournalFile(journal.c_str(), &unasked));
    EXPECT_EQ(1, unasked.badLine);
    EXPECT_NE(before, DumpTree(HKEY_CURRENT_USER, run));
    JournalUndoReport vouched;
    // Vouched for, the older format's registry record is undone and counted.
    EXPECT_TRUE(UndoJournalFile(journal.c_str(), &vouched, TRUE));
    EXPECT_EQ(1, vouched.undone);
    EXPECT_EQ(before, DumpTree(HKEY_CURRENT_USER, run));
}

TEST_F(UndoJournalTest, WhatCannotBeUndoneIsNamedInTheReport)
{
    // A process of our own that the repair ends.
    DWORD processId = 0;
    // ping with 30 echo requests keeps the command running long enough for the repair to end it.
    HANDLE process = testutil::StartProcess("cmd.exe /c ping -n 30 127.0.0.1 >nul", NULL, &processId);
    ASSERT_NE(static_cast<HANDLE>(NULL), process);
    EXPECT_TRUE(RepairEndProcess(processId).Done());
    // Waits up to 10 seconds for the process to exit before the undo runs.
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    // Ending a process is recorded as a change, but undo cannot restore it: counted as failed, not
    // undone, with a message.
    JournalUndoReport report = Undo(CurrentJournalPath());
    EXPECT_EQ(1, report.changes);
    EXPECT_EQ(1, report.failed);
    EXPECT_EQ(0, report.undone);
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_NE(std::string::npos, report.failures[0].find("a process cannot be brought back")) << report.failures[0];
}
}

namespace
{
// Shares in memory: NetShareGetInfo answers from it, NetShareDel and NetShareAdd change it.
struct FakeShare
{
    // One share as NetShareGetInfo level 2 reports it; an empty path stands for a share with no
    // folder.
    std::wstring name, remark, path;
    DWORD type, permissions, maxUses;
};
std::vector<FakeShare> g_shares;

// Linear search by exact name; returns end() when no share matches.
std::vector<FakeShare>::iterator FindShare(LPWSTR name)
{
    for (auto it = g_shares.begin(); it != g_shares.end(); ++it)
        if (it->name == name)
            return it;
    return g_shares.end();
}

// Only level 2 is answered. The SHARE_INFO_2 is allocated here and points into the stored strings,
// so it stays valid only while that share is in g_shares; FakeShareFree releases it.
DWORD WINAPI FakeShareGetInfo(LPWSTR, LPWSTR name, DWORD level, LPBYTE* buffer)
{
    auto share = FindShare(name);
    if (level != 2 || share == g_shares.end())
        return 2310;   // NERR_NetNameNotFound
    SHARE_INFO_2* info = new SHARE_INFO_2();
    info->shi2_netname = &share->name[0];
    info->shi2_type = share->type;
    info->shi2_remark = &share->remark[0];
    info->shi2_permissions = share->permissions;
    info->shi2_max_uses = share->maxUses;
    // An empty path is handed out as NULL, and FakeShareAdd turns NULL back into an empty string,
    // so IPC$ compares equal after it is made again.
    info->shi2_path = share->path.empty() ? NULL : &share->path[0];
    *buffer = reinterpret_cast<LPBYTE>(info);
    return 0;
}

DWORD WINAPI FakeShareFree(LPVOID buffer)
{
    delete static_cast<SHARE_INFO_2*>(buffer);
    return 0;
}

DWORD WINAPI FakeShareDel(LPWSTR, LPWSTR name, DWORD)
{
    auto share = FindShare(name);
    if (share == g_shares.end())
        return 2310;
    g_shares.erase(share);
    return 0;
}

DWORD WINAPI FakeShareAdd(LPWSTR, DWORD level, LPBYTE buffer, LPDWORD)
{
    const SHARE_INFO_2* info = reinterpret_cast<const SHARE_INFO_2*>(buffer);
    // Refuses any level but 2 and any name already present.
    if (level != 2 || FindShare(info->shi2_netname) != g_shares.end())
        return 2118;   // NERR_DuplicateShare
    g_shares.push_back({info->shi2_netname, info->shi2_remark, info->shi2_path ? info->shi2_path : L"", info->shi2_type,
                        info->shi2_permissions, info->shi2_max_uses});
    return 0;
}

// Compares in order, field by field, so the expected vector must list the shares in the order undo
// adds them.
bool SameShares(const std::vector<FakeShare>& a, const std::vector<FakeShare>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].remark != b[i].remark || a[i].path != b[i].path || a[i].type != b[i].type ||
            a[i].permissions != b[i].permissions || a[i].maxUses != b[i].maxUses)
            return false;
    return true;
}

TEST_F(UndoJournalTest, DeletedSharesAreMadeAgainWithTheirFolderAndRemark)
{
    ShareCalls saved = ShareApi();
    ShareApi().getInfo = FakeShareGetInfo;
    ShareApi().freeBuffer = FakeShareFree;
    ShareApi().del = FakeShareDel;
    ShareApi().add = FakeShareAdd;
    // A disk share whose remark has quotes, a percent sign and a non-ASCII letter, the IPC share
    // with no path, and a printer queue.
    g_shares = {{L"Public", L"Caf\u00e9 \"docs\" 100%", L"C:\\Public", STYPE_DISKTREE, ACCESS_READ, 5},
                {L"IPC$", L"Remote IPC", L"", STYPE_IPC | STYPE_SPECIAL, 0, 0xFFFFFFFF},
                {L"Laser", L"Printer", L"LPT1:", STYPE_PRINTQ, 0, 0xFFFFFFFF}};
    const std::vector<FakeShare> before = g_shares;
    for (const char* name : {"Public", "IPC$", "Laser"})
        EXPECT_TRUE(RepairDeleteShare(name).Done()) << name;
    EXPECT_TRUE(g_shares.empty());

    JournalUndoReport report = Undo(CurrentJournalPath());
    ShareApi() = saved;
    EXPECT_EQ(3, report.changes);
    // The printer's share is named, not made again.
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_NE(std::string::npos, report.failures[0].find("deleted share Laser")) << report.failures[0];
    // Undo works newest first: Laser is tried first and fails, then IPC$ and Public are added in
    // that order.
    std::vector<FakeShare> expected = {before[1], before[0]};   // undone newest first
    EXPECT_TRUE(SameShares(expected, g_shares));
}
}

namespace
{
// A catalogue of full entries: deinstall removes a provider's entries, install appends them with
// new catalogue ids, as the system does.
std::vector<WSAPROTOCOL_INFOW> g_catalogue;
// Catalogue ids handed out by the fake install, counting up from 5000.
DWORD g_nextId = 5000;

// A minimal TCP entry with a one-link protocol chain, the given provider, id and protocol name.
WSAPROTOCOL_INFOW CatalogueEntry(const GUID& provider, DWORD id, const wchar_t* name)
{
    WSAPROTOCOL_INFOW entry;
    memset(&entry, 0, sizeof(entry));
    entry.ProviderId = provider;
    entry.dwCatalogEntryId = id;
    entry.iAddressFamily = AF_INET;
    entry.iSocketType = SOCK_STREAM;
    entry.ProtocolChain.ChainLen = 1;
    wcsncpy(entry.szProtocol, name, WSAPROTOCOL_LEN);
    return entry;
}

// Same two-call protocol as FakeEnumProtocols, but copies whole entries from g_catalogue.
int WSAAPI CatalogueEnum(LPINT, LPWSAPROTOCOL_INFOW buffer, LPDWORD length, LPINT error)
{
    DWORD needed = static_cast<DWORD>(g_catalogue.size() * sizeof(WSAPROTOCOL_INFOW));
    if (!buffer || *length < needed)
    {
        *length = needed;
        *error = WSAENOBUFS;
        return SOCKET_ERROR;
    }
    memcpy(buffer, g_catalogue.data(), needed);
    return static_cast<int>(g_catalogue.size());
}

// Always reports the same library path, copied up to *length characters.
int WSAAPI CataloguePath(LPGUID, LPWSTR path, LPINT length, LPINT)
{
    wcsncpy(path, L"%SystemRoot%\\system32\\spylsp.dll", static_cast<size_t>(*length));
    return 0;
}

// Walks backwards so erasing an entry never skips the one after it; removes every entry of the
// provider.
int WSAAPI CatalogueDeinstall(LPGUID id, LPINT)
{
    for (size_t i = g_catalogue.size(); i-- > 0;)
        if (memcmp(&g_catalogue[i].ProviderId, id, sizeof(GUID)) == 0)
            g_catalogue.erase(g_catalogue.begin() + static_cast<long>(i));
    return 0;
}

std::wstring g_installedPath;

// Records the path it was given and appends each entry with the provider's id and a new catalogue
// id.
int WSAAPI CatalogueInstall(LPGUID id, const WCHAR* path, LPWSAPROTOCOL_INFOW entries, DWORD count, LPINT)
{
    g_installedPath = path;
    for (DWORD i = 0; i < count; ++i)
    {
        WSAPROTOCOL_INFOW entry = entries[i];
        entry.ProviderId = *id;
        entry.dwCatalogEntryId = g_nextId++;
        g_catalogue.push_back(entry);
    }
    return 0;
}

TEST_F(UndoJournalTest, ARemovedProviderIsInstalledAgainWithItsEntries)
{
    // Two providers, so deinstalling spy must leave base's entry alone.
    const GUID spy = {0x5E7E5B01, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID base = {0x5E7E5B02, 0, 0, {1, 2, 3, 4, 5, 6, 7, 9}};
    CatalogueCalls saved = CatalogueApi();
    CatalogueApi().enumProtocols = CatalogueEnum;
    CatalogueApi().getProviderPath = CataloguePath;
    CatalogueApi().deinstallProvider = CatalogueDeinstall;
    CatalogueApi().installProvider = CatalogueInstall;
    g_catalogue = {CatalogueEntry(spy, 1001, L"Spy TCP"), CatalogueEntry(base, 1002, L"Base TCP"),
                   CatalogueEntry(spy, 1003, L"Spy UDP")};
    // Removes spy's two entries, 1001 and 1003, leaving only base's 1002.
    EXPECT_TRUE(RepairDeinstallProvider(spy).Done());
    ASSERT_EQ(1u, g_catalogue.size());

    JournalUndoReport report = Undo(CurrentJournalPath());
    CatalogueApi() = saved;
    EXPECT_TRUE(report.failures.empty()) << report.failures[0];
    // Undo installs with the path that CataloguePath reported before the removal.
    EXPECT_EQ(L"%SystemRoot%\\system32\\spylsp.dll", g_installedPath);
    ASSERT_EQ(3u, g_catalogue.size());
    // Back with their protocol details; the system gives them new catalogue ids.
    EXPECT_EQ(0, memcmp(&g_catalogue[1].ProviderId, &spy, sizeof(GUID)));
    EXPECT_EQ(std::wstring(L"Spy TCP"), g_catalogue[1].szProtocol);
    EXPECT_EQ(std::wstring(L"Spy UDP"), g_catalogue[2].szProtocol);
}
}

namespace
{
// Restoring a settings backup changes the machine through the repairs too: it can be undone.
TEST_F(UndoJournalTest, ARestoredSettingsBackupCanBeUndoneInTurn)
{
    const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The real Run value is put back when run goes out of scope.
    testutil::ScopedRegValues run(HKEY_CURRENT_USER, kRunKey, {"SvUndoPlaced"});
    ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kRunKey, "SvUndoPlaced", REG_EXPAND_SZ,
                                                   std::string("%TEMP%\\mine.exe\0", 16)));
    const std::string before = DumpTree(HKEY_CURRENT_USER, kRunKey);
    testutil::WriteFileBytes("settings.svb", "[AutoRun-Registry]\r\n0SvUndoPlaced=placed.exe\r\n[AutoRun-Registry]\r\n");
    HANDLE file = CreateFileA("settings.svb", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    RestoreTally tally = {0, 0, 0};
    // The restore changes the Run value through the repair functions, so it is journaled like any
    // repair and counts as one change.
    RestoreSettingsBackup(file, &tally);
    CloseHandle(file);
    ASSERT_EQ(0, tally.failed);
    ASSERT_NE(before, DumpTree(HKEY_CURRENT_USER, kRunKey));

    JournalUndoReport report = Undo(CurrentJournalPath());
    EXPECT_EQ(1, report.changes);
    EXPECT_EQ(before, DumpTree(HKEY_CURRENT_USER, kRunKey));
}
}
