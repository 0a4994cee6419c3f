/*
 * Checks the IE restriction scanner against the user's Control Panel policy key. Each case saves
 * that key under both roots, creates the user key when asked, writes its values, runs
 * ScanIERestrictions, and compares the result text, the log and the count byte for byte. The cases
 * fix the reporting order of the eight restrictions, that only the number 1 disables one, and that
 * the machine's key is ignored.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "scan/ierestriction_scanner.h"
#include "tests/testutil.h"

namespace
{
const char kPolicy[] = "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
const std::string kBanner = "\r\n====================All IE Restrictions====================\r\n";

struct Value
{
    HKEY root;
    std::string name;
    DWORD type;
    std::string data;
};

// Gives the four bytes of number as they lie in memory, the form REG_DWORD data takes. Number(1) +
// Number(0) is eight bytes.
std::string Number(DWORD number)
{
    return std::string(reinterpret_cast<const char*>(&number), sizeof(number));
}

Value Dword(const char* name, DWORD number, HKEY root = HKEY_CURRENT_USER)
{
    return Value{root, name, REG_DWORD, Number(number)};
}

// Unlike the page scanner, every result line here begins with 0, while found still counts each
// restriction listed.
struct RestrictionCase
{
    const char* name;
    bool createKey;   // the user's policy key exists (with the values below)
    std::vector<Value> values;
    std::string result;
    std::string log;   // after the banner
    int found;
};

std::vector<RestrictionCase> Cases()
{
    // The order written does not matter: HomePage written before GeneralTab still comes out after
    // it. The second case keeps ProgramsTab (four bytes holding 1) and Messaging (a single byte
    // 1). It drops the string "1", the numbers 2 and 0, and eight bytes that begin with 1.
    return {
        {"two restrictions in the order of the list", true,
         {Dword("HomePage", 1), Dword("GeneralTab", 1)},
         "0=GeneralTab\r\n0=HomePage\r\n",
         "Restriction  :GeneralTab\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :HomePage\r\nStatus       :Disabled\r\n\r\n",
         2},

        {"only the number 1 counts, whatever the type; longer data does not", true,
         {Dword("SecurityTab", 2), Value{HKEY_CURRENT_USER, "ContentTab", REG_SZ, std::string("1\0", 2)},
          Dword("ConnectionsTab", 0), Value{HKEY_CURRENT_USER, "ProgramsTab", REG_BINARY, Number(1)},
          Value{HKEY_CURRENT_USER, "AdvancedTab", REG_BINARY, Number(1) + Number(0)},
          Value{HKEY_CURRENT_USER, "Messaging", REG_BINARY, std::string("\x01", 1)}},
         "0=ProgramsTab\r\n0=Messaging\r\n",
         "Restriction  :ProgramsTab\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :Messaging\r\nStatus       :Disabled\r\n\r\n",
         2},

        {"all eight", true,
         {Dword("Messaging", 1), Dword("HomePage", 1), Dword("AdvancedTab", 1), Dword("ProgramsTab", 1),
          Dword("ConnectionsTab", 1), Dword("ContentTab", 1), Dword("SecurityTab", 1), Dword("GeneralTab", 1)},
         "0=GeneralTab\r\n0=SecurityTab\r\n0=ContentTab\r\n0=ConnectionsTab\r\n"
         "0=ProgramsTab\r\n0=AdvancedTab\r\n0=HomePage\r\n0=Messaging\r\n",
         "Restriction  :GeneralTab\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :SecurityTab\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :ContentTab\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :ConnectionsTab\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :ProgramsTab\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :AdvancedTab\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :HomePage\r\nStatus       :Disabled\r\n\r\n"
         "Restriction  :Messaging\r\nStatus       :Disabled\r\n\r\n",
         8},

        {"the machine's policy is not examined", true, {Dword("GeneralTab", 1, HKEY_LOCAL_MACHINE)}, "", "", 0},

        {"no policy key: the header alone and an empty file", false,
         {Dword("GeneralTab", 1, HKEY_LOCAL_MACHINE)}, "", "", 0},
    };
}
}

TEST(IERestrictionScanner, RecordsRestrictionsByteForByte)
{
    for (const RestrictionCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        testutil::ScopedWorkDir work;
        // The keys of both roots are held for the case, so the machine values the last two cases
        // write are undone as well.
        testutil::ScopedRegValues user(HKEY_CURRENT_USER, kPolicy);
        testutil::ScopedRegValues machine(HKEY_LOCAL_MACHINE, kPolicy);
        if (!c.createKey)
        {
            // The no-key case can only show the scanner's behaviour without a user policy key if
            // the prefix has none of its own.
            ASSERT_FALSE(user.KeyExisted()) << "the prefix has a policy key of its own";
        }
        else
        {
            // The key is created even when a case writes no user value. The machine-only case then
            // differs from the no-key case only in whether the user key exists, and both must give
            // the banner alone.
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kPolicy, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
            RegCloseKey(key);
        }
        for (const Value& value : c.values)
            ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(value.root, kPolicy, value.name.c_str(), value.type, value.data));

        testutil::ScannerOutput out = testutil::RunScanner(ScanIERestrictions, "ierestriction.tmp");
        EXPECT_TRUE(out.resultExists);
        EXPECT_EQ(c.result, out.result);
        EXPECT_EQ(kBanner + c.log, out.log);
        EXPECT_EQ(c.found, out.found);
    }
}
