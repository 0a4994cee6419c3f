// The extension, hosts and file pages' own rules in the test's process: how each reads its result
// lines, lists, shows and rewrites them, the file association repair table, and the repairs they
// add (a subkey, a whole key tree, a file written anew) on the real registry and files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "pages/page_activex.h"
#include "pages/page_bho_toolbar.h"
#include "pages/page_context_menu.h"
#include "pages/page_file_association.h"
#include "pages/page_hosts.h"
#include "pages/page_keylogger.h"
#include "repair/repair.h"
#include "tests/ext_page_util.h"
#include "tests/testutil.h"

namespace
{
// Builds the string from exactly the count of bytes the formatter returns, not up to the first
// NUL, so the trailing "\r\n" and the line's full length are both compared.
std::string Rewritten(int (*format)(const BhoRecord&, char*, size_t), const BhoRecord& record)
{
    char line[1024];
    int length = format(record, line, sizeof(line));
    return std::string(line, static_cast<size_t>(length));
}

// ---- BHO and toolbar ---------------------------------------------------------------------------

TEST(BhoPageLines, ParseListAndRewrite)
{
    // 300 characters is more than the 261 the parser keeps, so this path shows the cut both in the
    // record and in the rewritten line.
    const std::string longPath(300, 'p');
    // Each row gives a result line, whether the parser accepts it, and the fields, list text and
    // rewritten line expected from it.
    const struct
    {
        std::string line;
        bool ok;
        int malicious;
        int helperObject;
        std::string classId;
        std::string dllPath;
        std::string listText;
        std::string rewritten;   // "" when it is the line itself
    } cases[] = {
        {"10={11111111-2222-3333-4444-555555555555}=C:\\bho.dll\r\n", true, 1, 1,
         "{11111111-2222-3333-4444-555555555555}", "C:\\bho.dll",
         "{11111111-2222-3333-4444-555555555555} -- C:\\bho.dll", ""},
        // A short class id is right-aligned in 38 characters; a toolbar without a server.
        {"01={short}=\r\n", true, 0, 0, "{short}", "", std::string(31, ' ') + "{short} -- ", ""},
        // The path runs to the line end, keeping an "="; it keeps 261 characters.
        {"00={a}=C:\\x=y.dll\r\n", true, 0, 1, "{a}", "C:\\x=y.dll", std::string(35, ' ') + "{a} -- C:\\x=y.dll", ""},
        {"00={a}=" + longPath + "\r\n", true, 0, 1, "{a}", longPath.substr(0, 261),
         std::string(35, ' ') + "{a} -- " + longPath.substr(0, 261), "00={a}=" + longPath.substr(0, 261) + "\r\n"},
        // Any second character other than 0 is a toolbar; any first other than 0 is malicious.
        {"27={b}=z.dll\r\n", true, 1, 0, "{b}", "z.dll", std::string(35, ' ') + "{b} -- z.dll", "11={b}=z.dll\r\n"},
        {"00={a}\r\n", false, 0, 0, "", "", "", ""},
        {"00={a}=x.dll\n", false, 0, 0, "", "", "", ""},
        {"0\r\n", false, 0, 0, "", "", "", ""},
    };
    // Rows run in table order; the ASSERT_EQ below ends the whole test at the first row whose
    // acceptance is wrong.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Zeroed so that a field the parser leaves unset compares as 0 or "".
        BhoRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseBhoLine, c.line, &record));
        // Rejected lines stop here, so nothing is checked in their records.
        if (!c.ok)
            continue;
        EXPECT_EQ(c.malicious, record.malicious);
        EXPECT_EQ(c.helperObject, record.helperObject);
        EXPECT_EQ(c.classId, record.classId);
        EXPECT_EQ(c.dllPath, record.dllPath);
        char text[1024];
        BhoListText(record, text, sizeof(text));
        // The class id is right-aligned in 38 columns: "{short}" has 7 characters, so 31 spaces
        // come first; "{a}" has 3, so 35.
        EXPECT_EQ(c.listText, text);
        // The rewrite writes normalized digits: the first is 1 when malicious, and the second is 0
        // for a helper object and 1 for a toolbar. So "27" reads as malicious 1, helperObject 0
        // and comes back as "11", while "10" comes back unchanged.
        EXPECT_EQ(c.rewritten.empty() ? c.line : c.rewritten, Rewritten(FormatBhoLine, record));
    }
}

// ---- Toolbar buttons and context menu entries --------------------------------------------------

TEST(ContextMenuPageLines, ButtonsHaveAKeyNameAndMenuEntriesDoNot)
{
    // A second flag digit of 0 marks a toolbar button, with key name, text and link; a 1 marks a
    // menu entry, with text and link only. A button line that lacks its link field is rejected.
    const struct
    {
        std::string line;
        bool ok;
        int toolbarButton;
        const char* keyName;
        const char* text;
        const char* link;
    } cases[] = {
        {"00={c0ffee00-0000-0000-0000-000000000001}=Research=C:\\r.exe /go\r\n", true, 1,
         "{c0ffee00-0000-0000-0000-000000000001}", "Research", "C:\\r.exe /go"},
        {"00={b}==C:\\only-menu.exe\r\n", true, 1, "{b}", "", "C:\\only-menu.exe"},   // no button text
        {"01=&Search with Test=res://C:\\s.dll/menu.htm\r\n", true, 0, "", "&Search with Test",
         "res://C:\\s.dll/menu.htm"},
        {"01=Empty=\r\n", true, 0, "", "Empty", ""},
        {"01=Link=with=equals\r\n", true, 0, "", "Link", "with=equals"},
        {"00={b}=text only\r\n", false, 0, "", "", ""},
        {"01=no link\r\n", false, 0, "", "", ""},
    };
    // Rows run in order; a wrong acceptance stops the test through the ASSERT_EQ.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ContextMenuRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseContextMenuLine, c.line, &record));
        if (!c.ok)
            continue;
        // Every accepted row here, whatever its digits, leaves flagged at 0.
        EXPECT_EQ(0, record.flagged);
        EXPECT_EQ(c.toolbarButton, record.toolbarButton);
        // Menu entries have no key name, so "" is expected for them; the link keeps any later "=",
        // as in "with=equals".
        EXPECT_STREQ(c.keyName, record.keyName);
        EXPECT_STREQ(c.text, record.text);
        EXPECT_STREQ(c.link, record.link);
    }
}

// ---- ActiveX -----------------------------------------------------------------------------------

TEST(ActiveXPageLines, ParseShowAndRewrite)
{
    // The first flag digit is the malicious flag and the second is the source; the fields are
    // class id, server path, file name and description, and the description may itself hold "=".
    const struct
    {
        std::string line;
        bool ok;
        int malicious;
        int source;
        const char* serverPath;
        const char* fileName;
        const char* verdict;
        std::string rewritten;   // "" when it is the line itself
    } cases[] = {
        {"11={A}=c:\\dl\\ctl.ocx=ctl.ocx=Test control\r\n", true, 1, 1, "c:\\dl\\ctl.ocx", "ctl.ocx",
         "Yes -- Test control", ""},
        // An ".inf" finding whose class is not registered: its server is "Doesn't exist", also
        // when the line is written again.
        {"00={B}==setup.inf=\r\n", true, 0, 0, "Doesn't exist", "setup.inf", "Not Sure",
         "00={B}=Doesn't exist=setup.inf=\r\n"},
        {"10={C}=C:\\x.dll=x.inf=\r\n", true, 1, 0, "C:\\x.dll", "x.inf", "Yes -- ", ""},
        {"01={D}=C:\\y.dll=y.dll=a = b\r\n", true, 0, 1, "C:\\y.dll", "y.dll", "Not Sure", ""},
        {"00={B}==setup.inf\r\n", false, 0, 0, "", "", "", ""},
        {"00={B}\r\n", false, 0, 0, "", "", "", ""},
    };
    // Rows run in order; a wrong acceptance stops the test.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ActiveXRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseActiveXLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.malicious, record.malicious);
        EXPECT_EQ(c.source, record.source);
        // An empty server field is stored as "Doesn't exist", so the record never holds an empty
        // server path for an accepted line.
        EXPECT_STREQ(c.serverPath, record.serverPath);
        EXPECT_STREQ(c.fileName, record.fileName);
        char verdict[256];
        // A malicious record shows "Yes -- " followed by its description, even an empty one. Any
        // other record shows "Not Sure", whatever its description, as row D with "a = b" shows.
        ActiveXVerdictText(record, verdict, sizeof(verdict));
        EXPECT_STREQ(c.verdict, verdict);
        char rewritten[1024];
        int length = FormatActiveXLine(record, rewritten, sizeof(rewritten));
        // Rewriting uses the stored fields, so the ".inf" row comes back with "Doesn't exist"
        // written into its once-empty server field.
        EXPECT_EQ(c.rewritten.empty() ? c.line : c.rewritten, std::string(rewritten, static_cast<size_t>(length)));
    }
}

// ---- Hosts -------------------------------------------------------------------------------------

TEST(HostsPageLines, ListTextAndDescription)
{
    // The verdict digit, the address and the host name, each separated by "=", and the line must
    // end in CR LF.
    const struct
    {
        std::string line;
        bool ok;
        const char* listText;
        const char* description;
    } cases[] = {
        {"0=127.0.0.1=localhost\r\n", true, "       127.0.0.1 : localhost", "Normal"},
        {"0=127.0.0.1=LocalHost\r\n", true, "       127.0.0.1 : LocalHost", "Normal"},
        {"0=127.0.0.1=ads.example.com\r\n", true, "       127.0.0.1 : ads.example.com", "ads.example.com is blocked"},
        {"1=0.0.0.0=tracker.example.net\r\n", true, "         0.0.0.0 : tracker.example.net",
         "Browser will be directed to 0.0.0.0 when type tracker.example.net"},
        {"1=10.1.2.3=localhost\r\n", true, "        10.1.2.3 : localhost",
         "Browser will be directed to 10.1.2.3 when type localhost"},
        // An indented comment's word, with no address.
        {"1==comment\r\n", true, "                 : comment", "Browser will be directed to  when type comment"},
        {"0=127.0.0.1\r\n", false, "", ""},
        {"0=127.0.0.1=x\n", false, "", ""},
    };
    // Rows run in order; a wrong acceptance stops the test.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        HostsRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseHostsLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(0, record.flagged);   // never drawn in red, whatever the verdict digit
        char text[1024];
        HostsListText(record, text, sizeof(text));
        EXPECT_STREQ(c.listText, text);
        // Verdict 0 gives "Normal" for localhost in any letter case, and "<name> is blocked" for
        // any other name. Verdict 1 always gives the redirect sentence, even for localhost or for
        // an empty address.
        HostsDescriptionText(record, text, sizeof(text));
        EXPECT_STREQ(c.description, text);
    }
}

// ---- Keyboard loggers --------------------------------------------------------------------------

TEST(KeyLoggerPageLines, KindFromTheFirstCharacterAndFieldsAsWritten)
{
    // The kind digit, the DLL path, the version and the size, the last two kept as text.
    const struct
    {
        std::string line;
        bool ok;
        int flagged;
        int keyLogger;
        const char* path;
        const char* version;
        const char* size;
    } cases[] = {
        {"1=C:\\hooks\\kl.dll=1.2.3.4=10240\r\n", true, 1, 1, "C:\\hooks\\kl.dll", "1.2.3.4", "10240"},
        {"2=C:\\kl.dll=0.0.0.0=-1\r\n", true, 1, 1, "C:\\kl.dll", "0.0.0.0", "-1"},
        {"3=C:\\other.dll=5.1.0.0=77\r\n", true, 1, 0, "C:\\other.dll", "5.1.0.0", "77"},
        {"5=C:\\five.dll=0.0.0.0=1\r\n", true, 1, 0, "C:\\five.dll", "0.0.0.0", "1"},
        {"0=C:\\zero.dll=0.0.0.0=1\r\n", true, 0, 0, "C:\\zero.dll", "0.0.0.0", "1"},
        {"1=C:\\kl.dll=1.2.3.4\r\n", false, 0, 0, "", "", ""},
        {"1=C:\\kl.dll\r\n", false, 0, 0, "", "", ""},
    };
    // Rows run in order; a line missing its version or size field is rejected.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        KeyLoggerRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseKeyLoggerLine, c.line, &record));
        if (!c.ok)
            continue;
        // In these rows any digit other than 0 sets flagged, while only 1 and 2 also set
        // keyLogger.
        EXPECT_EQ(c.flagged, record.flagged);
        EXPECT_EQ(c.keyLogger, record.keyLogger);
        EXPECT_STREQ(c.path, record.dllPath);
        EXPECT_STREQ(c.version, record.version);
        // The size stays as written, so "-1" comes through as text and is not turned into a
        // number.
        EXPECT_STREQ(c.size, record.size);
    }
}

// ---- File associations -------------------------------------------------------------------------

TEST(FileAssociationPageLines, ParseAndTheRepairTable)
{
    // One record is reused for all three parses below.
    FileAssociationRecord record = {};
    // The command is everything after the second "=", quotes and spaces included.
    ASSERT_TRUE(testutil::ParsePageLine(ParseFileAssociationLine, "1=exefile=C:\\evil.exe \"%1\" %*\r\n", &record));
    EXPECT_EQ(1, record.abnormal);
    EXPECT_STREQ("exefile", record.typeName);
    EXPECT_STREQ("C:\\evil.exe \"%1\" %*", record.command);
    // An empty command field is accepted and gives "".
    ASSERT_TRUE(testutil::ParsePageLine(ParseFileAssociationLine, "0=txtfile=\r\n", &record));
    EXPECT_STREQ("", record.command);
    EXPECT_FALSE(testutil::ParsePageLine(ParseFileAssociationLine, "0=txtfile\r\n", &record));

    // The expected notepad command is built from the running system's Windows folder.
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, sizeof(windows));
    const struct
    {
        const char* type;
        const char* key;
        std::string command;
    } rows[] = {
        {"batfile", "batfile\\shell\\open\\command", "\"%1\" %*"},
        {"EXEFILE", "exefile\\shell\\open\\command", "\"%1\" %*"},   // the name's case does not matter
        {"comfile", "comfile\\shell\\open\\command", "\"%1\" %*"},
        {"cmdfile", "cmdfile\\shell\\open\\command", "\"%1\" %*"},
        {"txtfile", "txtfile\\shell\\open\\command", std::string(windows) + "\\system32\\notepad.exe %1"},
        {"regfile", "regfile\\shell\\open\\command", "regedit.exe \"%1\""},
        {"ScrFile", "scrfile\\shell\\open\\command", "\"%1\" /S"},
        {"piffile", "piffile\\shell\\open\\command", "\"%1\" %*"},
    };
    // Each row gives a type name and the key and default command the repair table should give for
    // it.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.type);
        char key[MAX_PATH];
        char command[MAX_PATH];
        // The match ignores case, but the key always uses the table's own lowercase spelling:
        // "EXEFILE" and "ScrFile" give "exefile\\..." and "scrfile\\...".
        ASSERT_TRUE(DefaultOpenCommand(row.type, key, sizeof(key), command, sizeof(command)));
        EXPECT_STREQ(row.key, key);
        // With a Windows folder of C:\windows, txtfile's default is
        // "C:\windows\system32\notepad.exe %1".
        EXPECT_EQ(row.command, command);
    }
    char key[MAX_PATH];
    char command[MAX_PATH];
    // Only whole names match, so "exefile2" gets nothing even though it starts with "exefile".
    EXPECT_FALSE(DefaultOpenCommand("htmlfile", key, sizeof(key), command, sizeof(command)));
    EXPECT_FALSE(DefaultOpenCommand("exefile2", key, sizeof(key), command, sizeof(command)));
    // A type outside the table is reported as REPAIR_UNAVAILABLE, not as a failed write.
    EXPECT_EQ(REPAIR_UNAVAILABLE, RepairFileAssociation("htmlfile").outcome);
}

// ---- Repairs -----------------------------------------------------------------------------------

const char kScratch[] = "Software\\SentrovaTest\\ExtRepairs";

// RegCreateKeyExA makes every missing key along the path, so a single call builds a deep chain. A
// failed ASSERT here returns only from this helper.
void CreateKey(const std::string& path)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                                             NULL));
    RegCloseKey(key);
}

bool KeyExists(const std::string& path)
{
    return testutil::KeyExists(HKEY_CURRENT_USER, path);
}

// Each deleted subkey moves the next one into its place: a walk that counted on would leave every
// second one behind.
TEST(ExtRepairs, KeyTreeGoesCompletelyWithEverySiblingAtEveryDepth)
{
    // Every test here builds its keys below Software\SentrovaTest, the key this deleter is given.
    testutil::ScopedRegKeyDeleter cleanup(HKEY_CURRENT_USER, "Software\\SentrovaTest");
    const std::string root = std::string(kScratch) + "\\{C1A55}";
    // Several siblings at depth two and a chain four levels deep, so each level needs more than
    // one delete.
    for (const char* sub : {"InprocServer32", "ProgID", "TypeLib", "Version", "Implemented Categories\\{A}",
                            "Implemented Categories\\{B}", "Implemented Categories\\{C}\\deeper\\deepest",
                            "Implemented Categories\\{D}", "Zeta"})
        CreateKey(root + "\\" + sub);
    // A sibling of the target, which must survive to show that only the named subkey goes.
    CreateKey(std::string(kScratch) + "\\{Neighbour}");

    // The parent path and the subkey's name are passed separately; the tree removed is
    // kScratch\{C1A55}.
    RepairResult result = RepairDeleteRegKeyTree(HKEY_CURRENT_USER, kScratch, "{C1A55}");
    EXPECT_TRUE(result.Done()) << result.error;
    EXPECT_FALSE(KeyExists(root));
    EXPECT_TRUE(KeyExists(std::string(kScratch) + "\\{Neighbour}"));

    // A target that is already gone is REFUSED with ERROR_FILE_NOT_FOUND, while a missing parent,
    // below, is NOT_OPENED.
    result = RepairDeleteRegKeyTree(HKEY_CURRENT_USER, kScratch, "{C1A55}");
    EXPECT_EQ(REPAIR_REFUSED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), result.error);
    result = RepairDeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\SentrovaTest\\NoParent", "{C1A55}");
    EXPECT_EQ(REPAIR_NOT_OPENED, result.outcome);
}

TEST(ExtRepairs, KeyTreePassesOverASubkeyItCannotDeleteAndSaysSo)
{
    testutil::ScopedRegKeyDeleter cleanup(HKEY_CURRENT_USER, "Software\\SentrovaTest");
    const std::string root = std::string(kScratch) + "\\{Stuck}";
    for (const char* sub : {"A", "B\\inner", "C", "D"})
        CreateKey(root + "\\" + sub);
    // B2 is a subkey the repair cannot remove; the test needs it to have been made.
    extpage::DanglingLink stuck(HKEY_CURRENT_USER, root + "\\B2");
    ASSERT_TRUE(stuck.Made());

    RepairResult result = RepairDeleteRegKeyTree(HKEY_CURRENT_USER, kScratch, "{Stuck}");
    // The failure on B2 is the result, and it is ERROR_ACCESS_DENIED.
    EXPECT_EQ(REPAIR_REFUSED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), result.error);   // the key still has the link
    // The root stays because it still holds B2.
    EXPECT_TRUE(KeyExists(root));
    // The walk goes on past the failure: every other subkey, including B's own child, is gone.
    for (const char* gone : {"A", "B", "C", "D"})
        EXPECT_FALSE(KeyExists(root + "\\" + gone)) << gone;
}

TEST(ExtRepairs, OneSubkeyIsDeletedOnlyWithoutSubkeysAndOnlyByItsOwnName)
{
    testutil::ScopedRegKeyDeleter cleanup(HKEY_CURRENT_USER, "Software\\SentrovaTest");
    CreateKey(std::string(kScratch) + "\\Leaf");
    CreateKey(std::string(kScratch) + "\\Branch\\Twig");

    // A subkey with no subkeys of its own is deleted.
    EXPECT_TRUE(RepairDeleteRegKey(HKEY_CURRENT_USER, kScratch, "Leaf").Done());
    EXPECT_FALSE(KeyExists(std::string(kScratch) + "\\Leaf"));

    // A subkey that still has a child is refused with ERROR_ACCESS_DENIED and left as it is.
    RepairResult result = RepairDeleteRegKey(HKEY_CURRENT_USER, kScratch, "Branch");
    EXPECT_EQ(REPAIR_REFUSED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), result.error);
    result = RepairDeleteRegKey(HKEY_CURRENT_USER, kScratch, "Leaf");
    EXPECT_EQ(REPAIR_REFUSED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), result.error);

    // A name that is no key name would reach the parent itself or a key below another one.
    for (const char* name : {"", "Branch\\Twig"})
    {
        SCOPED_TRACE(name);
        // Both the single delete and the tree delete reject "" and a name containing a backslash
        // with ERROR_INVALID_NAME.
        result = RepairDeleteRegKey(HKEY_CURRENT_USER, kScratch, name);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), result.error);
        result = RepairDeleteRegKeyTree(HKEY_CURRENT_USER, kScratch, name);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), result.error);
    }
    // The nested key survives, so no rejected call deleted anything.
    EXPECT_TRUE(KeyExists(std::string(kScratch) + "\\Branch\\Twig"));
}

TEST(ExtRepairs, ReplaceFileReplacesTheContentOrSaysWhyNot)
{
    // Paths below are relative, so they land in this test's working folder.
    testutil::ScopedWorkDir work;
    // Ten bytes, with CR LF, a bare LF, an embedded NUL and 0xFF. The explicit length keeps what
    // follows the NUL.
    const std::string bytes("a\r\nb\nc\0d\xff", 10);
    ASSERT_TRUE(RepairReplaceFile("target.txt", bytes.data(), static_cast<DWORD>(bytes.size())).Done());
    EXPECT_EQ(bytes, testutil::ReadFileBytes("target.txt"));
    // Replacing the ten bytes with one shows that the old content does not stay behind the new.
    ASSERT_TRUE(RepairReplaceFile("target.txt", "x", 1).Done());
    EXPECT_EQ("x", testutil::ReadFileBytes("target.txt"));

    // A share mode of 0 lets no other open of the file succeed while this handle is held.
    HANDLE held = CreateFileA("target.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    RepairResult result = RepairReplaceFile("target.txt", "z", 1);
    EXPECT_EQ(REPAIR_NOT_OPENED, result.outcome);
    // The file cannot be opened, so the result is NOT_OPENED with ERROR_SHARING_VIOLATION, which
    // is 32.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), result.error);
    CloseHandle(held);
    // The refused replace left the old content in place.
    EXPECT_EQ("x", testutil::ReadFileBytes("target.txt"));
}

TEST(ExtRepairs, ErrorTextsNameTheSystemsReasonAndTheCode)
{
    char text[512];
    // The system's message for code 5 is followed by " (error 5)".
    RepairErrorText(ERROR_ACCESS_DENIED, text, sizeof(text));
    const std::string denied = text;
    const std::string code = " (error 5)";
    ASSERT_GT(denied.size(), code.size());
    EXPECT_EQ(code, denied.substr(denied.size() - code.size()));
    EXPECT_EQ(std::string::npos, denied.find_first_of("\r\n")) << "the system's text ends in a line break";
    // An HRESULT-style code is shown in hex, as "(error 0x80070057)".
    RepairErrorText(static_cast<DWORD>(E_INVALIDARG), text, sizeof(text));
    EXPECT_NE(nullptr, strstr(text, "(error 0x80070057)")) << text;
    // 0x2FFFFFFF is 805306367 in decimal; it has no system message, so the text is only "Error "
    // followed by the decimal number.
    RepairErrorText(0x2FFFFFFF, text, sizeof(text));
    EXPECT_STREQ("Error 805306367", text);
    // An 8-byte buffer is filled to 7 characters plus the terminating NUL.
    char small[8];
    RepairErrorText(ERROR_ACCESS_DENIED, small, sizeof(small));
    EXPECT_EQ(7u, strlen(small));
}
}
