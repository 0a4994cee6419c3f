// The start-up and browser pages' own rules, in the test's process: how each page reads its
// result lines and what it lists, and the page base's search for the registry value a line
// lists and its repair that creates a missing key, on the real registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "pages/detail_page.h"
#include "pages/page_autorun.h"
#include "pages/page_ie_page.h"
#include "pages/page_ie_restriction.h"
#include "pages/page_url_prefix.h"
#include "pages/page_url_search_hook.h"
#include "repair/repair.h"
#include "tests/browser_page_util.h"
#include "tests/testutil.h"

namespace
{
// Lies under the test root, which each test here hands to its ScopedRegKeyDeleter.
const char kScratch[] = "Software\\SentrovaTest\\ListedValues";

// ---- The page base -----------------------------------------------------------------------------

TEST(FindListedValue, TakesTheOneValueTheLineListsWhateverItsNameOrDataHold)
{
    testutil::ScopedRegKeyDeleter cleanup(HKEY_CURRENT_USER, "Software\\SentrovaTest");
    // 300 characters, longer than the 260 the cases list, so the listed data is only a prefix of
    // what is stored.
    const std::string longData(300, 'd');
    // Chosen so that listings collide or mislead: names and data that contain "=", control bytes
    // whose escaped form looks like other text, and a name that literally holds an escape form.
    const struct
    {
        const char* name;
        std::string data;
    } values[] = {
        {"a=b", "c.exe"}, {"a", "b=c.exe"},          // both list as "a=b=c.exe"
        {"odd=name", "x.exe"}, {"odd", "other.exe"},
        {"cmd", "run.exe /x=1"}, {"long", longData}, {"hook=id", ""},
        // Control bytes: listed escaped, found by the escaped form.
        {"ctl\r\nname", "c.exe\r\n--#BOUNDARY#"}, {"fake\r\n0=CUR=victim", "v.exe"}, {"victim", "w.exe"},
        {"twin\r", "t.exe"}, {"twin<0D>", "t.exe"},   // both list as "twin<0D>=t.exe"
        {"lit<0D>", "l.exe"}, {"nul", std::string("shown.exe\0hidden.exe", 20)},
    };
    // Each value is stored as REG_SZ with a terminating zero. The "nul" data keeps its embedded
    // zero because the string is built with an explicit length of 20.
    for (const auto& value : values)
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kScratch, value.name, REG_SZ, value.data + '\0'));

    // fieldCount is the number of "="-separated fields in the line's layout: 2 for name and data,
    // 3 with a trailing description. dataListed says whether the data part must match the stored
    // data; with FALSE, "hook=id" is found although its stored data is empty.
    const struct
    {
        std::string listed;
        int fieldCount;
        BOOL dataListed;
        bool found;
        const char* name;
    } cases[] = {
        // Exactly the layout's separators: the name is the text before the first "=".
        {"plain=p.exe", 2, TRUE, true, "plain"},   // the key is not read: no such value is needed
        {"plain=p.exe=Trojan", 3, TRUE, true, "plain"},
        // More: the key's values decide.
        {"odd=name=x.exe", 2, TRUE, true, "odd=name"},
        {"odd=other.exe", 2, TRUE, true, "odd"},
        {"cmd=run.exe /x=1=Test Trojan", 3, TRUE, true, "cmd"},
        {"cmd=run.exe /x=1", 2, TRUE, true, "cmd"},
        {"long=" + longData.substr(0, 260), 2, TRUE, true, "long"},
        {"long=" + longData.substr(0, 260) + "=x=y", 3, TRUE, true, "long"},   // data listed cut
        {"a=b=c.exe", 2, TRUE, false, ""},             // two values fit: neither is taken
        {"odd=name=changed.exe", 2, TRUE, false, ""},  // changed since the run
        {"hook=id=C:\\a=b.dll", 2, FALSE, true, "hook=id"},
        {"ctl<0D><0A>name=c.exe<0D><0A>--#BOUNDARY#", 2, TRUE, true, "ctl\r\nname"},
        {"ctl<0D><0A>name=c.exe<0D><0A>--#BOUNDARY#=Trojan", 3, TRUE, true, "ctl\r\nname"},
        {"fake<0D><0A>0=CUR=victim=v.exe", 2, TRUE, true, "fake\r\n0=CUR=victim"},
        {"twin<0D>=t.exe", 2, TRUE, false, ""},   // two values list alike: neither is taken
        {"lit<0D>=l.exe", 2, TRUE, true, "lit<0D>"},
        {"nul=shown.exe<00>hidden.exe", 2, TRUE, true, "nul"},
        {"ctl<0D><0A>name=x", 2, FALSE, true, "ctl\r\nname"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.listed);
        // Starts as "unchanged", so a miss that still writes into the buffer fails the check
        // below.
        char name[100] = "unchanged";
        BOOL found = FindListedValue(HKEY_CURRENT_USER, kScratch, c.listed.c_str(), c.fieldCount, c.dataListed, name,
                                     sizeof(name));
        EXPECT_EQ(c.found, found != FALSE);
        // On a miss the caller's buffer must be left as it was.
        EXPECT_STREQ(c.found ? c.name : "unchanged", name);
    }
    // A name that does not fit what the caller can hold is not cut to another one.
    char small[4];
    // small holds three characters and a zero. "odd=name" needs 9 bytes, so the call fails rather
    // than returning a cut name that could match a different value.
    EXPECT_FALSE(FindListedValue(HKEY_CURRENT_USER, kScratch, "odd=name=x.exe", 2, TRUE, small, sizeof(small)));
    // "plain" needs no key read but fails the same way: it needs 6 bytes.
    EXPECT_FALSE(FindListedValue(HKEY_CURRENT_USER, kScratch, "plain=p.exe", 2, TRUE, small, sizeof(small)));
    char name[100];
    // This line has more fields than its layout, so the key must be read, and a missing key gives
    // not found. This differs from "plain=p.exe", which succeeds without reading any key.
    EXPECT_FALSE(FindListedValue(HKEY_CURRENT_USER, "Software\\SentrovaTest\\Missing", "odd=name=x.exe", 2, TRUE, name,
                                 sizeof(name)));
}

TEST(FindListedValue, SubkeysAndValueNamesAreFoundByTheirListedForm)
{
    testutil::ScopedRegKeyDeleter cleanup(HKEY_CURRENT_USER, "Software\\SentrovaTest");
    const std::string keys = std::string(kScratch) + "\\Keys";
    // Each name is made both a subkey and a value name of the same key, so one listed form is
    // checked against both lookups. Control bytes list as <hex>; for example, "\x1b" lists as
    // <1B>.
    for (const char* name : {"plain", "ctl\r\nkey", "twin\r", "twin<0D>", "esc\x1b"})
    {
        HKEY made = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (keys + "\\" + name).c_str(), 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &made, NULL)) << name;
        RegCloseKey(made);
        ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, keys, name, REG_SZ, std::string("x") + '\0'));
    }
    const struct
    {
        const char* listed;
        bool found;
        const char* name;
    } cases[] = {
        {"plain", true, "plain"},
        {"ctl<0D><0A>key", true, "ctl\r\nkey"},
        {"esc<1B>", true, "esc\x1b"},
        {"twin<0D>", false, ""},               // two names list alike: neither is taken
        {"gone<0D>", true, "gone<0D>"},        // none fits: the entry is gone, acting on it finds nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.listed);
        char name[100] = "unchanged";
        // When no name fits, the listed text itself comes back, as the "gone<0D>" row expects.
        EXPECT_EQ(c.found, FindListedSubkey(HKEY_CURRENT_USER, keys.c_str(), c.listed, name, sizeof(name)) != FALSE);
        EXPECT_STREQ(c.found ? c.name : "unchanged", name);
        char valueName[100] = "unchanged";
        EXPECT_EQ(c.found,
                  FindListedValueName(HKEY_CURRENT_USER, keys.c_str(), c.listed, valueName, sizeof(valueName)) != FALSE);
        EXPECT_STREQ(c.found ? c.name : "unchanged", valueName);
    }
}

TEST(Repairs, CreateRegValueMakesTheKeyWhenMissing)
{
    testutil::ScopedRegKeyDeleter cleanup(HKEY_CURRENT_USER, "Software\\SentrovaTest");
    const std::string path = "Software\\SentrovaTest\\Created\\Deeper";
    // Neither Created nor Deeper exists yet. The size 2 counts 'x' and its zero, so the stored
    // bytes equal Sz("x").
    EXPECT_TRUE(RepairCreateRegValue(HKEY_CURRENT_USER, path.c_str(), "Value", REG_SZ, "x", 2).Done());
    EXPECT_EQ(browserpage::Sz("x"), browserpage::ReadStored(HKEY_CURRENT_USER, path, "Value"));
    // Overwrites the existing value; 3 bytes cover "yz" and its terminator.
    EXPECT_TRUE(RepairCreateRegValue(HKEY_CURRENT_USER, path.c_str(), "Value", REG_SZ, "yz", 3).Done());
    EXPECT_EQ(browserpage::Sz("yz"), browserpage::ReadStored(HKEY_CURRENT_USER, path, "Value"));

    browserpage::ScopedReadOnlyKey readOnly(HKEY_CURRENT_USER, "Software\\SentrovaTest\\Locked");
    // ASSERT, because if the DACL could not be applied the refusal below would test nothing.
    ASSERT_TRUE(readOnly.IsReadOnly());
    RepairResult result =
        RepairCreateRegValue(HKEY_CURRENT_USER, "Software\\SentrovaTest\\Locked", "Value", REG_SZ, "x", 2);
    // The key exists but refuses write access, so the repair stops at opening the key and reports
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(REPAIR_NOT_OPENED, result.outcome);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), result.error);
}

// ---- The pages' own lines ----------------------------------------------------------------------

TEST(AutoRunPageLines, ParseByKindAndList)
{
    // The flagged row shows that the description is taken from the end of the line. So
    // "/x=1=Trojan" splits into the command "C:\a.exe /x" and the description "1=Trojan", while
    // the unflagged row keeps "/x=1" in its command. Tags match case-insensitively ("lmper").
    // STARTUP lines have no name, the folder as main text and the file as both extra and list
    // text. INI lines keep the whole rest as main text.
    const struct
    {
        std::string line;
        bool ok;
        int flagged;
        int kind;
        const char* name;
        const char* mainText;
        const char* extraText;
        const char* description;
        const char* listText;
    } cases[] = {
        {"0=CUR=Name=C:\\a.exe /x=1\r\n", true, 0, AUTORUN_CUR, "Name", "C:\\a.exe /x=1", "", "", "C:\\a.exe /x=1"},
        {"1=LMR=Name=C:\\a.exe /x=1=Trojan\r\n", true, 1, AUTORUN_LMR, "Name", "C:\\a.exe /x", "", "1=Trojan",
         "C:\\a.exe /x"},
        {"0=lmper=N=c\r\n", true, 0, AUTORUN_LMPER, "N", "c", "", "", "c"},
        {"0=CUPER=N=c\r\n", true, 0, AUTORUN_CUPER, "N", "c", "", "", "c"},
        {"0=ODD=N=c\r\n", true, 0, AUTORUN_CUR, "N", "c", "", "", "c"},   // an unknown tag reads as "CUR"
        {"1=LMSSOD=Sso={ID}=C:\\s.dll=\r\n", true, 1, AUTORUN_LMSSOD, "Sso", "{ID}", "C:\\s.dll", "", "{ID}"},
        {"0=LMSTS={ID}=Task text=C:\\t.dll\r\n", true, 0, AUTORUN_LMSTS, "{ID}", "Task text", "C:\\t.dll", "",
         "Task text"},
        {"0=STARTUP=C:\\Start=a.lnk\r\n", true, 0, AUTORUN_STARTUP, "", "C:\\Start", "a.lnk", "", "a.lnk"},
        {"0=WIN.INI=run=x.exe\r\n", true, 0, AUTORUN_WIN_INI, "", "run=x.exe", "", "", "run=x.exe"},
        {"1=SYSTEM.INI=shell=Explorer.exe x\r\n", true, 1, AUTORUN_SYSTEM_INI, "", "shell=Explorer.exe x", "", "",
         "shell=Explorer.exe x"},
        {"\r\n", false, 0, 0, "", "", "", "", ""},                    // the empty line after an INI entry
        {"0=CUR\r\n", false, 0, 0, "", "", "", "", ""},               // nothing after the tag
        {"0=CUR=Name\r\n", false, 0, 0, "", "", "", "", ""},          // no command
        {"1=CUR=Name=cmd\r\n", false, 0, 0, "", "", "", "", ""},      // flagged without its description
        {"0=LMSSOD=Sso={ID}\r\n", false, 0, 0, "", "", "", "", ""},   // no DLL path
        {"0=STARTUP=C:\\Start\r\n", false, 0, 0, "", "", "", "", ""},
        {"0=CUR=Name=cmd\n", false, 0, 0, "", "", "", "", ""},        // no CR
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        AutoRunRecord record = {};
        // ASSERT, so that fields of a line that should not have parsed are never compared.
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseAutoRunLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.flagged, record.flagged);
        EXPECT_EQ(c.kind, record.kind);
        EXPECT_STREQ(c.name, record.name);
        EXPECT_STREQ(c.mainText, record.mainText);
        EXPECT_STREQ(c.extraText, record.extraText);
        EXPECT_STREQ(c.description, record.description);
        EXPECT_STREQ(c.listText, AutoRunListText(record));
    }
}

TEST(RestrictionPageLines, ParseListAndLift)
{
    RestrictionRecord record = {};
    // A restriction line is the flag, then the value name, ended by CRLF.
    ASSERT_TRUE(testutil::ParsePageLine(ParseRestrictionLine, "0=SecurityTab\r\n", &record));
    EXPECT_STREQ("SecurityTab", record.valueName);
    EXPECT_EQ(0, record.flagged);
    // Without the CRLF the same text is rejected.
    EXPECT_FALSE(testutil::ParsePageLine(ParseRestrictionLine, "0=SecurityTab", &record));

    // Lifted when deleted or gone already; refused or not opened, the restriction still holds.
    const struct
    {
        RepairResult result;
        bool lifted;
    } cases[] = {
        {{REPAIR_DONE, 0}, true},
        {{REPAIR_REFUSED, ERROR_FILE_NOT_FOUND}, true},
        {{REPAIR_REFUSED, ERROR_ACCESS_DENIED}, false},
        {{REPAIR_NOT_OPENED, ERROR_FILE_NOT_FOUND}, false},
        {{REPAIR_NOT_OPENED, ERROR_ACCESS_DENIED}, false},
    };
    // A key that could not be opened with ERROR_FILE_NOT_FOUND does not count as lifted. Only a
    // refused delete with that error counts as already gone.
    for (const auto& c : cases)
        EXPECT_EQ(c.lifted, IsRestrictionLifted(c.result) != FALSE) << c.result.outcome << " " << c.result.error;
}

TEST(IEPagePageLines, ParseListAndFindTheKey)
{
    // The name is the fourth field and everything after it is the address, so "?q=1=2" stays
    // whole. keyPath joins the root word and key with a backslash, and the list text is "root --
    // name". A 50-character name, a 20-character root word or a 258-character key is rejected.
    const struct
    {
        std::string line;
        bool ok;
        int flagged;
        const char* name;
        const char* address;
        const char* keyPath;
        const char* listText;
    } cases[] = {
        {"0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Start Page=http://a/?q=1=2\r\n", true, 0, "Start Page",
         "http://a/?q=1=2", "HKCU\\Software\\Microsoft\\Internet Explorer\\Main", "HKCU -- Start Page"},
        {"1=HKLM=Software\\Microsoft\\Internet Explorer=Search=\r\n", true, 1, "Search", "",
         "HKLM\\Software\\Microsoft\\Internet Explorer", "HKLM -- Search"},
        {"0=HKCU=Software\\Microsoft\\Internet Explorer\\Main=Start Page\r\n", false, 0, "", "", "", ""},
        {"0=HKCU=Key=" + std::string(50, 'n') + "=http://a/\r\n", false, 0, "", "", "", ""},   // name too long
        {"0=" + std::string(20, 'R') + "=Key=Name=http://a/\r\n", false, 0, "", "", "", ""},   // root word too long
        {"0=HKCU=" + std::string(258, 'k') + "=Name=http://a/\r\n", false, 0, "", "", "", ""},  // key too long
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        IEPageRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseIEPageLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.flagged, record.flagged);
        EXPECT_STREQ(c.name, record.name);
        EXPECT_STREQ(c.address, record.address);
        EXPECT_STREQ(c.keyPath, record.keyPath);
        char text[100];
        // 100 bytes is enough for "HKCU -- Start Page", the longest list text expected here.
        IEPageListText(record, text, sizeof(text));
        EXPECT_STREQ(c.listText, text);
    }

    // Only HKCU and HKLM are accepted, in any letter case, and the root word must be followed by a
    // backslash and a path. So "HKCUX", a bare "HKCU" and HKCR all fail.
    const struct
    {
        const char* keyPath;
        bool ok;
        HKEY root;
        const char* path;
    } keys[] = {
        {"HKCU\\Software\\X", true, HKEY_CURRENT_USER, "Software\\X"},
        {"hklm\\Software\\X", true, HKEY_LOCAL_MACHINE, "Software\\X"},
        {"HKCR\\CLSID", false, NULL, ""},
        {"HKCUX\\Software", false, NULL, ""},
        {"HKCU", false, NULL, ""},
    };
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.keyPath);
        HKEY root = NULL;
        const char* path = "";
        ASSERT_EQ(k.ok, SplitIEPageKey(k.keyPath, &root, &path) != FALSE);
        if (!k.ok)
            continue;
        EXPECT_EQ(k.root, root);
        EXPECT_STREQ(k.path, path);
    }
}

TEST(UrlPrefixPageLines, ParseByKindAndList)
{
    // The two leading digits are the abnormal flag and the kind 0 to 3; "04" and a single digit
    // are rejected. Kind 1 lines are name=value with "=" allowed in the value, and the other kinds
    // take the whole rest as value. List text pads the name to 15 characters before " : ", as in "
    // www" (12 spaces plus 3). Both stylesheet kinds list as "User StyleSheet".
    const struct
    {
        std::string line;
        bool ok;
        int abnormal;
        int kind;
        const char* name;
        const char* value;
        const char* listText;
    } cases[] = {
        {"10=ftp://\r\n", true, 1, URLPREFIX_DEFAULT, "Default Prefix", "ftp://", " Default Prefix : ftp://"},
        {"01=www=http://a/?x=1\r\n", true, 0, URLPREFIX_LIST_ENTRY, "www", "http://a/?x=1", "            www : http://a/?x=1"},
        {"12=c:\\my.css\r\n", true, 1, URLPREFIX_USER_STYLE, "HKCU\\User Stylesheet", "c:\\my.css",
         "User StyleSheet : c:\\my.css"},
        {"03=c:\\plain.css\r\n", true, 0, URLPREFIX_MACHINE_STYLE, "HKLM\\User Stylesheet", "c:\\plain.css",
         "User StyleSheet : c:\\plain.css"},
        {"00=\r\n", true, 0, URLPREFIX_DEFAULT, "Default Prefix", "", " Default Prefix : "},
        {"01=www\r\n", false, 0, 0, "", "", ""},          // no prefix
        {"04=x\r\n", false, 0, 0, "", "", ""},            // no such kind
        {"0=ftp://\r\n", false, 0, 0, "", "", ""},
        {"00=http://\n", false, 0, 0, "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        UrlPrefixRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseUrlPrefixLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.abnormal, record.abnormal);
        EXPECT_EQ(c.kind, record.kind);
        // Kinds up to URLPREFIX_LIST_ENTRY, that is the default prefix and list entries, are the
        // prefix kinds; the stylesheet kinds are not.
        EXPECT_EQ(c.kind <= URLPREFIX_LIST_ENTRY ? 1 : 0, record.isPrefix);
        EXPECT_STREQ(c.name, record.name);
        EXPECT_STREQ(c.value, record.value);
        // 600 bytes leaves room for the 15-character padded name, " : " and a long value.
        char text[600];
        UrlPrefixListText(record, text, sizeof(text));
        EXPECT_STREQ(c.listText, text);
    }
    EXPECT_STREQ("gopher://", StandardPrefixOf("GOPHER"));
    EXPECT_STREQ("http://", StandardPrefixOf("Home"));
    EXPECT_EQ(NULL, StandardPrefixOf("search"));
}

TEST(SearchHookPageLines, ParseListAndJudge)
{
    // A hook line is the flag, then the class id, then the DLL path, which may itself contain "="
    // ("C:\a=b.dll"). The bare "11" line marks the default hook as missing and fills both fields
    // with "Missing". A flag of 0 is judged normal, a flag of 1 a potential hijacker, and a
    // missing default hook asks for a fix.
    const struct
    {
        std::string line;
        bool ok;
        int missing;
        const char* classId;
        const char* dllPath;
        const char* listText;
        const char* verdict;
    } cases[] = {
        {"0={cfbfae00-17a6-11d0-99cb-00c04fd64497}=C:\\windows\\system32\\ieframe.dll\r\n", true, 0,
         "{cfbfae00-17a6-11d0-99cb-00c04fd64497}", "C:\\windows\\system32\\ieframe.dll",
         "{cfbfae00-17a6-11d0-99cb-00c04fd64497}", "No, it is normal."},
        {"1={ID}=C:\\a=b.dll\r\n", true, 0, "{ID}", "C:\\a=b.dll", "{ID}", "Yes, it is a potential browser hijacker."},
        {"1={ID}=\r\n", true, 0, "{ID}", "", "{ID}", "Yes, it is a potential browser hijacker."},
        {"11\r\n", true, 1, "Missing", "Missing", "Default Url Search Hook Missing", "Yes, recommend to fix it."},
        {"1={ID}\r\n", false, 0, "", "", "", ""},
        {"11", false, 0, "", "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        SearchHookRecord record = {};
        ASSERT_EQ(c.ok, testutil::ParsePageLine(ParseSearchHookLine, c.line, &record));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.missing, record.missing);
        EXPECT_STREQ(c.classId, record.classId);
        EXPECT_STREQ(c.dllPath, record.dllPath);
        EXPECT_STREQ(c.listText, SearchHookListText(record));
        // The verdict follows only the record's flag and missing fields, as the rows show.
        EXPECT_STREQ(c.verdict, SearchHookVerdictText(record));
    }
}
}
