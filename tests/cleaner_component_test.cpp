// The customized cleaner component as the program uses it, built with the tests' key trusted
// (cleaner_testkey.dll): which cleaners of the "Cleaners" folder it lists and how, and every kind
// of cleaner it refuses at Run - with a sentence naming the reason, and nothing changed.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/cleaner_test_util.h"
#include "tests/testutil.h"

using cleanertest::Action;
using cleanertest::CleanerText;
using cleanertest::Day;
using cleanertest::kInstallation;
using cleanertest::kOtherInstallation;

namespace
{
// Registry key, relative to HKCU, of the value that every cleaner in this file would delete if it
// ran. VictimStands reads it back to show that a refused cleaner changed nothing.
const char kVictimKey[] = "Software\\SentrovaCleanerTest\\Victim";
// The same key as a cleaner's action spells it, with its root "HKCU" in front, because that is the
// form the DeleteValue action takes.
const char kVictimPath[] = "HKCU\\Software\\SentrovaCleanerTest\\Victim";

// Builds the one action line most cleaners here carry. If any of them ran, the value "Keep" would
// be gone and VictimStands would fail.
std::string DeleteVictim()
{
    return Action("DeleteValue", {kVictimPath, "Keep"});
}

// The member objects are built in the order they are declared: the work folder, the key holder,
// the Cleaners folder and then the component. They are destroyed in the reverse order after each
// test.
class CleanerComponentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // 11 bytes is the 10 characters of "still here" plus the NUL that ends REG_SZ data.
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kVictimKey, "Keep", REG_SZ,
                                                       std::string("still here", 11)));
    }

    // True only if the key opens, the value reads, and its text is exactly "still here". A missing
    // key, a missing value or other text all count as changed.
    bool VictimStands()
    {
        // The buffer is zeroed and holds 32 bytes, so the 11 stored bytes fit with their NUL. A
        // longer value makes the query fail, which also counts as changed.
        char data[32] = {0};
        DWORD size = sizeof(data);
        HKEY key = NULL;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kVictimKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        LONG status = RegQueryValueExA(key, "Keep", NULL, NULL, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        // std::string(data) stops at the first NUL, so only the text is compared, not the stored
        // terminator.
        return status == ERROR_SUCCESS && std::string(data) == "still here";
    }

    // The tests look for "backup" by a relative path, so it is resolved against the process's
    // current directory.
    testutil::ScopedWorkDir m_dir;
    // Held for the parent of kVictimKey, so its cleanup covers the victim key and anything a
    // cleaner might put beside it.
    testutil::ScopedRegKeyDeleter m_victim{HKEY_CURRENT_USER, "Software\\SentrovaCleanerTest"};
    // Put writes a cleaner file into this folder. A third argument of false leaves it unsigned,
    // and a fourth names the signing key.
    cleanertest::ScopedCleanersFolder m_folder;
    // Used both through its helpers (List, Run, IdOf) and through operator->, which reaches the
    // raw Get... calls with their HRESULTs.
    cleanertest::TestComponent m_component;
};

// Flips the lowest bit of the byte fromEnd places from the end, so the size stays the same and
// only the content differs. For example, "abcdefgh" with fromEnd 5 becomes "abceefgh" (0x64 ^ 1 =
// 0x65). fromEnd must be between 1 and the text's size.
std::string WithByteChanged(std::string text, size_t fromEnd)
{
    text[text.size() - fromEnd] ^= 0x01;
    return text;
}
}

// Only files ending in ".scl" count. Each one is listed, whether it may run or not, and a refused
// one shows a mark before a shortened file name.
TEST_F(CleanerComponentTest, ListsEveryCleanerFileWithItsNameOrItsMark)
{
    std::string good = CleanerText(7, "Bob's cleaner", {DeleteVictim()});
    m_folder.Put("bob.scl", good);
    // The same bytes as bob.scl but with no signature file: a file is judged by its own signature,
    // not by its content.
    m_folder.Put("nosig.scl", good, false);
    m_folder.Put("foreign.scl", CleanerText(8, "Foreign", {DeleteVictim()}, kOtherInstallation));
    // Dated 31 days back for this installation. Day(-31) is that date as the cleaner text carries
    // it.
    m_folder.Put("old.scl", CleanerText(9, "Old", {DeleteVictim()}, kInstallation, Day(-31)));
    // Files that are no cleaners of their own.
    m_folder.Put("notes.txt", good);
    // Neither ".txt" nor ".sclx" matches, and the folder named "folder.scl" below is not a file,
    // so none of the three is listed.
    m_folder.Put("other.sclx", good);
    CreateDirectoryA((m_folder.Path() + "\\folder.scl").c_str(), NULL);

    std::vector<cleanertest::TestComponent::Listed> listed = m_component.List();
    // The four listed files, sorted by name: bob, foreign, nosig, old.
    ASSERT_EQ(4u, listed.size());
    // Sorted by file name; a cleaner that may run under its own identifier, the others under
    // their place in the list, counted negative.
    EXPECT_EQ(7, listed[0].id);
    EXPECT_EQ("Bob's cleaner", listed[0].name);
    // The identifier is the negative of the item's place counted from 1: index 1 gives -2, and
    // index 3 gives -4.
    EXPECT_EQ(-2, listed[1].id);
    // Marked names stop at 14 characters: "Other PC: " is 10, which leaves 4 for "fore".
    // "Unsigned: nosi" is also 10 + 4. "Expired: old" is 12 and fits whole.
    EXPECT_EQ("Other PC: fore", listed[1].name);
    EXPECT_EQ(-3, listed[2].id);
    EXPECT_EQ("Unsigned: nosi", listed[2].name);
    EXPECT_EQ(-4, listed[3].id);
    EXPECT_EQ("Expired: old", listed[3].name);

    // For the other installation the marks change places.
    std::vector<cleanertest::TestComponent::Listed> forOther = m_component.List(kOtherInstallation);
    ASSERT_EQ(4u, forOther.size());
    EXPECT_EQ("Other PC: bob", forOther[0].name);
    EXPECT_EQ("Foreign", forOther[1].name);
    // foreign.scl now lists under its own identifier 8 at index 1, instead of -2.
    EXPECT_EQ(8, forOther[1].id);

    // An identifier that is not in the form of one matches no installation.
    std::vector<cleanertest::TestComponent::Listed> forNone = m_component.List("not an identifier");
    // The same four files are listed. Only the installation marks depend on the identifier.
    ASSERT_EQ(4u, forNone.size());
    EXPECT_EQ("Other PC: bob", forNone[0].name);
}

TEST_F(CleanerComponentTest, ACountThatShrinksIsTheCountWrittenAndNamesStayWithinTheirBuffer)
{
    // c1.scl to c3.scl carry identifiers 1 to 3. "Fourteen chars" is exactly 14 characters, the
    // most a name may have.
    for (int i = 1; i <= 3; ++i)
        m_folder.Put("c" + std::to_string(i) + ".scl", CleanerText(i, "Fourteen chars", {DeleteVictim()}));
    LONG count = 0;
    ASSERT_EQ(S_OK, m_component->GetCleanerCount(kInstallation, &count));
    ASSERT_EQ(3, count);
    // The count has been read, and the file goes away before the identifiers are asked for, so the
    // second call sees only two files.
    DeleteFileA((m_folder.Path() + "\\c2.scl").c_str());
    // -99 marks slots the call did not write.
    LONG ids[3] = {-99, -99, -99};
    // count is in and out: it goes in as the room in ids (3) and comes back as the number written
    // (2). The third slot keeps -99.
    EXPECT_EQ(S_OK, m_component->GetCleanerIds(kInstallation, &count, ids));
    ASSERT_EQ(2, count);
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(3, ids[1]);
    EXPECT_EQ(-99, ids[2]);

    // The list the caller was given is the one names come from (guards checked by List()).
    EXPECT_EQ("Fourteen chars", m_component.List()[1].name);
    char name[CLEANER_NAME_SIZE] = {0};
    // Identifier 2 belonged to c2.scl, which is no longer in the list. The call refuses it and
    // leaves the buffer's first byte NUL.
    EXPECT_EQ(E_INVALIDARG, m_component->GetCleanerName(2, name));
    EXPECT_EQ('\0', name[0]);

    // Room for one id while two cleaners are listed: the call still succeeds, writes only the
    // first identifier and reports 1. It does not report the full count.
    LONG small = 1;
    LONG one[1] = {0};
    EXPECT_EQ(S_OK, m_component->GetCleanerIds(kInstallation, &small, one));
    EXPECT_EQ(1, small);
    EXPECT_EQ(1, one[0]);
    // A NULL count pointer, installation string, id array or name buffer each gives E_POINTER.
    EXPECT_EQ(E_POINTER, m_component->GetCleanerCount(kInstallation, NULL));
    EXPECT_EQ(E_POINTER, m_component->GetCleanerIds(NULL, &small, one));
    EXPECT_EQ(E_POINTER, m_component->GetCleanerIds(kInstallation, &small, NULL));
    EXPECT_EQ(E_POINTER, m_component->GetCleanerName(1, NULL));
}

// Each case writes the single file case.scl in a different way. The file must be listed with the
// expected mark as -1, and Run must answer with exactly one sentence while leaving the victim and
// the backup folder absent.
TEST_F(CleanerComponentTest, RefusedCleanersSayWhyAndChangeNothing)
{
    // An environment string a cleaner may name, which here leads to a share.
    SetEnvironmentVariableA("SENTROVA_TEST_SHARE", "\\\\server\\share");
    const std::string good = CleanerText(7, "Good", {DeleteVictim()});
    std::string tooLong = CleanerText(7, "Big", {DeleteVictim()});
    // Each added line is 1004 bytes ("# ", 1000 x's, CR LF). Roughly 10,440 of them bring the text
    // to 10 MiB, ten times the 1 MB the reason names.
    while (tooLong.size() < 10 * 1024 * 1024)
        tooLong += "# " + std::string(1000, 'x') + "\r\n";
    std::string withNul = good;
    // Inserted before the last two bytes, so the text keeps its end, and the NUL is the only thing
    // wrong with it.
    withNul.insert(withNul.size() - 2, 1, '\0');
    const std::string badLineAfterGood =
        CleanerText(7, "Bad line", {DeleteVictim(), Action("DeleteKey", {"HKCU\\Software\\SentrovaCleanerTest"}),
                                    "Frob \"HKCU\\Software\\SentrovaCleanerTest\""});

    struct Case
    {
        const char* title;
        std::string content;
        // Selects the switch branch below, which decides what case.scl and case.scl.sig hold.
        enum { SIGNED, UNSIGNED, OTHER_KEY, ALTERED_AFTER, BAD_SIGNATURE_FILE, SIGNED_AS_OTHER_FILE } signing;
        std::string listedAs;
        std::string reason;   // what follows "Cleaner "case.scl" was not run: "
    };
    // Every case uses an identifier of 7 unless its content says otherwise, but each is listed as
    // -1 because case.scl is the only file in the folder.
    const Case cases[] = {
        {"no signature file", good, Case::UNSIGNED, "Unsigned: case",
         "it is not signed by Sentrova's makers (its signature file \"case.scl.sig\" is missing)."},
        {"a signature file that is not one", good, Case::BAD_SIGNATURE_FILE, "Unsigned: case",
         "its signature file \"case.scl.sig\" cannot be read or is not well formed."},
        {"signed with a key the component does not trust", good, Case::OTHER_KEY, "Altered: case",
         "its signature does not hold: it was changed after Sentrova's makers signed it, or they did not sign it."},
        {"one byte changed after signing", good, Case::ALTERED_AFTER, "Altered: case",
         "its signature does not hold: it was changed after Sentrova's makers signed it, or they did not sign it."},
        {"signed under another file name", good, Case::SIGNED_AS_OTHER_FILE, "Altered: case",
         "its signature was made for another file (\"other.scl\"); the makers' files must keep their names."},
        {"made for another installation", CleanerText(7, "Good", {DeleteVictim()}, kOtherInstallation),
         Case::SIGNED, "Other PC: case", "it was made for another installation of Sentrova."},
        {"made 31 days ago", CleanerText(7, "Good", {DeleteVictim()}, kInstallation, Day(-31)), Case::SIGNED,
         "Expired: case",
         "it was made on " + Day(-31) + " and could be used until " + Day(-1) +
             ". The computer has changed since then: ask for a new cleaner."},
        {"dated three days ahead", CleanerText(7, "Good", {DeleteVictim()}, kInstallation, Day(3)), Case::SIGNED,
         "Misdated: case",
         "it is dated " + Day(3) + ", later than today (" + Day(0) + "): check the computer's date."},
        {"a bad line after good ones", badLineAfterGood, Case::SIGNED, "Damaged: case",
         "it is not a well-formed cleaner: line 9: unknown action \"Frob\"."},
        {"a key that holds other programs' entries",
         CleanerText(7, "Good", {DeleteVictim(), Action("DeleteKey", {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"})}),
         Case::SIGNED, "Damaged: case",
         "it is not a well-formed cleaner: line 8: \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\" holds entries "
         "of other programs: a cleaner deletes the entry, not the key."},
        {"a registry place no action may change", CleanerText(7, "Good", {Action("DeleteValue", {"HKLM\\SAM\\SAM", "F"})}),
         Case::SIGNED, "Damaged: case",
         "it is not a well-formed cleaner: line 7: \"HKLM\\SAM\\SAM\" is outside the places DeleteValue may change (below "
         "HKLM\\SOFTWARE, HKCU\\Software, HKCR or the services key)."},
        {"a relative file path", CleanerText(7, "Good", {Action("DeleteFile", {"..\\evil.exe"})}), Case::SIGNED,
         "Damaged: case",
         "it is not a well-formed cleaner: line 7: \"..\\evil.exe\" is not a full local path (like "
         "C:\\folder\\file.exe)."},
        {"a path that climbs out of its folder", CleanerText(7, "Good", {Action("DeleteFile", {"C:\\evil\\..\\boot.ini"})}),
         Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: \"C:\\evil\\..\\boot.ini\" is not a full local path (like "
         "C:\\folder\\file.exe)."},
        {"a device name as the file", CleanerText(7, "Good", {Action("DeleteFile", {"C:\\temp\\CON"})}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: \"C:\\temp\\CON\" is not a full local path (like C:\\folder\\file.exe)."},
        {"a device name with an extension", CleanerText(7, "Good", {Action("DeleteFile", {"C:\\temp\\nul.txt"})}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: \"C:\\temp\\nul.txt\" is not a full local path (like C:\\folder\\file.exe)."},
        {"a device name in lower case as a folder", CleanerText(7, "Good", {Action("DeleteFile", {"C:\\lpt1\\evil.exe"})}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: \"C:\\lpt1\\evil.exe\" is not a full local path (like C:\\folder\\file.exe)."},
        {"a port with blanks before its extension", CleanerText(7, "Good", {Action("DeleteFile", {"C:\\temp\\com9 .log"})}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: \"C:\\temp\\com9 .log\" is not a full local path (like C:\\folder\\file.exe)."},
        {"a network path", CleanerText(7, "Good", {Action("DeleteFile", {"\\\\server\\share\\evil.exe"})}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: \"\\\\server\\share\\evil.exe\" is not a full local path (like C:\\folder\\file.exe)."},
        {"an environment string that leads to a share", CleanerText(7, "Good", {Action("DeleteFile", {"%SENTROVA_TEST_SHARE%\\evil.exe"})}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: \"%SENTROVA_TEST_SHARE%\\evil.exe\" is not a full local path (like C:\\folder\\file.exe)."},
        {"an unclosed quotation mark", CleanerText(7, "Good", {"DeleteKey \"HKCU\\Software\\Evil"}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: a quotation mark is not closed."},
        {"an argument too few", CleanerText(7, "Good", {"DeleteValue \"HKCU\\Software\\Evil\""}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 7: DeleteValue takes 2 arguments, not 1."},
        {"an unknown start type", CleanerText(7, "Good", {Action("StopService", {"Evil", "auto"})}), Case::SIGNED,
         "Damaged: case",
         "it is not a well-formed cleaner: line 7: the start type must be \"disabled\" or \"demand\", not \"auto\"."},
        {"a file type without a known default",
         CleanerText(7, "Good", {Action("RestoreAssociation", {"htmlfile"})}), Case::SIGNED, "Damaged: case",
         "it is not a well-formed cleaner: line 7: \"htmlfile\" is not a file type whose default open command is "
         "known."},
        {"the localhost entry", CleanerText(7, "Good", {Action("RemoveHostsEntry", {"LocalHost"})}), Case::SIGNED,
         "Damaged: case",
         "it is not a well-formed cleaner: line 7: the entry for localhost stays: Windows needs it."},
        {"a name of 15 characters", CleanerText(7, "Fifteen chars..", {DeleteVictim()}), Case::SIGNED,
         "Damaged: case", "it is not a well-formed cleaner: line 3: the name must have 1 to 14 characters."},
        {"no actions", CleanerText(7, "Good", {}), Case::SIGNED, "Damaged: case",
         "it is not a well-formed cleaner: the cleaner has no actions."},
        {"a NUL byte", withNul, Case::SIGNED, "Damaged: case",
         "it is not a well-formed cleaner: the cleaner holds a NUL byte: it is not a text file."},
        {"not a cleaner at all", "MZ\x90\x00 a program", Case::SIGNED, "Damaged: case",
         "it is not a well-formed cleaner: line 1: not a Sentrova cleaner (the first line must be "
         "\"Sentrova-Cleaner: 1\")."},
        {"a 10 MB file", tooLong, Case::SIGNED, "Damaged: case", "it is larger than 1 MB, which no cleaner is."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Removes whatever the previous case left under this name, whether a folder or a file, so
        // each case starts with nothing there.
        testutil::DeleteTree(m_folder.Path() + "\\case.scl");
        DeleteFileA((m_folder.Path() + "\\case.scl").c_str());
        switch (c.signing)
        {
        case Case::SIGNED:
            m_folder.Put("case.scl", c.content);
            break;
        case Case::UNSIGNED:
            m_folder.Put("case.scl", c.content, false);
            // Put with false might not remove a .sig left by the case before, so it is deleted
            // here. Only the "missing" reason is wanted in this case.
            DeleteFileA((m_folder.Path() + "\\case.scl.sig").c_str());
            break;
        case Case::OTHER_KEY:
            // Signed, but with a key the component does not trust. A signature that is present but
            // does not verify is listed as "Altered", not "Unsigned".
            m_folder.Put("case.scl", c.content, true, "other");
            break;
        case Case::ALTERED_AFTER:
            m_folder.Put("case.scl", c.content);
            // The signature was made for the content before this change. The file is rewritten at
            // the same length with one bit different, five bytes from its end.
            testutil::WriteFileBytes(m_folder.Path() + "\\case.scl", WithByteChanged(c.content, 5));
            break;
        case Case::BAD_SIGNATURE_FILE:
            m_folder.Put("case.scl", c.content, false);
            // A .sig file that exists but whose content is not accepted, which gives the "not well
            // formed" reason instead of "missing".
            testutil::WriteFileBytes(m_folder.Path() + "\\case.scl.sig", "Sentrova-Signature: 1\nSignature: 12x4\n");
            break;
        case Case::SIGNED_AS_OTHER_FILE:
            m_folder.Put("case.scl", c.content, false);
            // A signature that verifies for these bytes but was made for the name "other.scl". The
            // reason quotes the name the signature carries.
            testutil::WriteFileBytes(m_folder.Path() + "\\case.scl.sig",
                                     cleanertest::SignatureFor(c.content, "other.scl"));
            break;
        }
        std::vector<cleanertest::TestComponent::Listed> listed = m_component.List();
        ASSERT_EQ(1u, listed.size());
        EXPECT_EQ(c.listedAs, listed[0].name);
        // Refused files are listed too, under their negative place. That is how the user can ask
        // to run one and read why it was refused.
        EXPECT_EQ(-1, listed[0].id);

        std::vector<std::string> messages = m_component.Run(listed[0].id);
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ("Cleaner \"case.scl\" was not run: " + c.reason + " Nothing was changed.", messages[0]);
        EXPECT_TRUE(VictimStands());
        // The refusal happens before anything is changed: the run does not even create the
        // "backup" folder.
        EXPECT_FALSE(testutil::FileExists("backup"));
    }
}

TEST_F(CleanerComponentTest, TwoReadyCleanersWithOneIdentifierRunNeither)
{
    // Both files are valid and carry identifier 7, so neither may run under it. Both get the
    // "Duplicate" mark and negative places.
    m_folder.Put("a.scl", CleanerText(7, "First", {DeleteVictim()}));
    m_folder.Put("b.scl", CleanerText(7, "Second", {DeleteVictim()}));
    std::vector<cleanertest::TestComponent::Listed> listed = m_component.List();
    ASSERT_EQ(2u, listed.size());
    EXPECT_EQ("Duplicate: a", listed[0].name);
    EXPECT_EQ("Duplicate: b", listed[1].name);
    // listed[1].id is -2, so the refusal is for b.scl, and the message names a.scl as the other
    // holder of 7.
    std::vector<std::string> messages = m_component.Run(listed[1].id);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Cleaner \"b.scl\" was not run: \"a.scl\" carries the same identifier 7; keep only one of the two in "
              "the Cleaners folder. Nothing was changed.",
              messages[0]);
    // An identifier that is not listed, and a listed cleaner whose file went away.
    EXPECT_EQ(std::vector<std::string>{"This cleaner is no longer in the Cleaners folder. Press \"Load Cust "
                                       "Cleaner\" to see the cleaners there now."},
              m_component.Run(7));
    EXPECT_TRUE(VictimStands());
}

TEST_F(CleanerComponentTest, ACleanerChangedAfterItWasListedIsJudgedAgainAtRun)
{
    std::string good = CleanerText(7, "Good", {DeleteVictim()});
    m_folder.Put("good.scl", good);
    // Listed under its own identifier, so Run(7) below refers to good.scl as this list recorded
    // it.
    ASSERT_EQ(7, m_component.IdOf("Good"));
    // Changed behind the list's back: the same identifier, but no longer what was signed.
    testutil::WriteFileBytes(m_folder.Path() + "\\good.scl", WithByteChanged(good, 4));
    std::vector<std::string> messages = m_component.Run(7);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Cleaner \"good.scl\" was not run: its signature does not hold: it was changed after Sentrova's makers "
              "signed it, or they did not sign it. Nothing was changed.",
              messages[0]);
    // Another signed cleaner put under the listed file's name is not run in its place.
    m_folder.Put("good.scl", CleanerText(8, "Other", {DeleteVictim()}));
    messages = m_component.Run(7);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Cleaner \"good.scl\" was not run: it is another cleaner now than when the list was loaded. Press "
              "\"Load Cust Cleaner\" again. Nothing was changed.",
              messages[0]);
    // A file that went away.
    DeleteFileA((m_folder.Path() + "\\good.scl").c_str());
    messages = m_component.Run(7);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("This cleaner is no longer in the Cleaners folder. Press \"Load Cust Cleaner\" to see the cleaners "
              "there now.",
              messages[0]);
    EXPECT_TRUE(VictimStands());
}
