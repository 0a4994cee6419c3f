/*
 * Drives the URL prefix scanner over a table of registry setups and compares its output byte for
 * byte. Each case writes values for the default prefix, the prefix list and the machine and user
 * style sheets, with optional rules for the reference component. It then runs ScanUrlPrefixes and
 * checks the result file, the log after its banner, and the found count. Expected texts carry the
 * tokens <WIN>, <win>, <LONG> and <long>, which Resolve turns into the Windows directory or the
 * long test folder, as read or in lower case.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "scan/urlprefix_scanner.h"
#include "tests/testutil.h"

namespace
{
const char kDefaultPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\DefaultPrefix";
const char kPrefixes[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes";
const char kStyles[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Styles";
const std::string kBanner = "\r\n====================All IE URL Prefixes====================\r\n";

// Environment variables the style sheet cases expand: one far longer than 100 characters, one
// too long for any path.
const char kLongVariable[] = "BROWSER_TEST_LONG_FOLDER";
const char kHugeVariable[] = "BROWSER_TEST_HUGE_FOLDER";
// The long folder is 153 characters, within MAX_PATH; the huge one is 303, past MAX_PATH's 260, so
// its expansion cannot fit a path buffer.
const std::string kLongFolder = "C:\\" + std::string(150, 'L');
const std::string kHugeFolder = "C:\\" + std::string(300, 'H');

struct Value
{
    HKEY root;
    const char* path;
    std::string name;   // "": the default value
    DWORD type;
    std::string data;   // the stored bytes
};

Value Sz(HKEY root, const char* path, const std::string& name, const std::string& text, DWORD type = REG_SZ)
{
    // Appends the terminating NUL so the stored bytes include it, as string registry data normally
    // does; type lets the same helper write REG_EXPAND_SZ.
    return Value{root, path, name, type, text + '\0'};
}

Value DefaultPrefix(const std::string& prefix)
{
    return Sz(HKEY_LOCAL_MACHINE, kDefaultPrefix, "", prefix);
}

const char kStandardBlock[] = "Prefix   :Default Prefix\r\nProtocol :http://\r\nNormal   :Yes\r\n\r\n";

// One scanner run: the values to write, the reference rules (empty means the built-in judgement
// only), the expected result file text, the expected log after the banner, and the expected found
// count.
struct PrefixCase
{
    const char* name;
    bool removeDefaultPrefixKey;
    std::vector<Value> values;
    std::vector<std::string> rules;
    std::string result;
    std::string log;   // after the banner
    int found;
};

std::vector<PrefixCase> Cases()
{
    // 120 characters, "m" and 119 "x", the name the prefix-list case expects to be passed over.
    const std::string longName = "m" + std::string(119, 'x');
    return {
        {"\"http://\" in capitals is the standard prefix", false, {DefaultPrefix("HTTP://")}, {},
         "00=HTTP://\r\n",
         "Prefix   :Default Prefix\r\nProtocol :HTTP://\r\nNormal   :Yes\r\n\r\n",
         0},

        {"another default prefix is counted", false, {DefaultPrefix("ftp://")}, {},
         "10=ftp://\r\n",
         "Prefix   :Default Prefix\r\nProtocol :ftp://\r\nNormal   :No\r\n\r\n",
         1},

        {"a default prefix key without its value counts as changed", false, {}, {},
         "10=\r\n",
         "Prefix   :Default Prefix\r\nProtocol :\r\nNormal   :No\r\n\r\n",
         1},

        {"no default prefix key: nothing recorded for it", true, {}, {}, "", "", 0},

        {"the prefix list in enumeration order, judged by the built-in rules", false,
         {DefaultPrefix("http://"), Sz(HKEY_LOCAL_MACHINE, kPrefixes, "ftp", "ftp://"),
          Sz(HKEY_LOCAL_MACHINE, kPrefixes, "www", "http://")},
         {},
         "00=http://\r\n01=ftp=ftp://\r\n01=www=http://\r\n",
         std::string(kStandardBlock) +
             "Prefix   :ftp\r\nProtocol :ftp://\r\nNormal   :Yes\r\n\r\n"
             "Prefix   :www\r\nProtocol :http://\r\nNormal   :Yes\r\n\r\n",
         0},

        {"a flagged list entry is abnormal but not counted; \"=\" in it is kept", false,
         {DefaultPrefix("http://"), Sz(HKEY_LOCAL_MACHINE, kPrefixes, "search", "http://hijack.test/?q=a=b")},
         {"prefix | search=http:// | 1 | Changed test prefix"},
         "00=http://\r\n11=search=http://hijack.test/?q=a=b\r\n",
         std::string(kStandardBlock) +
             "Prefix   :search\r\nProtocol :http://hijack.test/?q=a=b\r\nNormal   :No\r\n\r\n",
         0},

        {"a 120-character name is passed over, the entries after it listed", false,
         {DefaultPrefix("http://"), Sz(HKEY_LOCAL_MACHINE, kPrefixes, "a", "a://"),
          Sz(HKEY_LOCAL_MACHINE, kPrefixes, longName, "hidden://"), Sz(HKEY_LOCAL_MACHINE, kPrefixes, "z", "z://")},
         {},
         "00=http://\r\n01=a=a://\r\n01=z=z://\r\n",
         std::string(kStandardBlock) + "Prefix   :a\r\nProtocol :a://\r\nNormal   :Yes\r\n\r\n"
             "Prefix   :z\r\nProtocol :z://\r\nNormal   :Yes\r\n\r\n",
         0},

        {"the user's my.css in capitals: shown as read, recorded in lower case", false,
         {DefaultPrefix("http://"), Sz(HKEY_CURRENT_USER, kStyles, "User Stylesheet", "C:\\Styles\\My.CSS")},
         {},
         "00=http://\r\n12=c:\\styles\\my.css\r\n",
         std::string(kStandardBlock) +
             "Prefix      :User Stylesheet\r\nStyle Sheet :C:\\Styles\\My.CSS\r\nNormal      :No\r\n\r\n",
         1},

        {"the machine's expandable style sheet first, its block without an empty line", false,
         {DefaultPrefix("http://"),
          Sz(HKEY_LOCAL_MACHINE, kStyles, "User Stylesheet", "%SystemRoot%\\Web\\OsLogo.bmp", REG_EXPAND_SZ),
          Sz(HKEY_CURRENT_USER, kStyles, "User Stylesheet", "C:\\Mine\\NotMy.css")},
         {},
         "00=http://\r\n13=<win>\\web\\oslogo.bmp\r\n02=c:\\mine\\notmy.css\r\n",
         std::string(kStandardBlock) +
             "Prefix      :User Stylesheet\r\nStyle Sheet :<WIN>\\Web\\OsLogo.bmp\r\nNormal      :No\r\n"
             "Prefix      :User Stylesheet\r\nStyle Sheet :C:\\Mine\\NotMy.css\r\nNormal      :Yes\r\n\r\n",
         1},

        {"a long expansion is kept whole; one that cannot fit leaves the path as read", false,
         {DefaultPrefix("http://"),
          Sz(HKEY_LOCAL_MACHINE, kStyles, "User Stylesheet", std::string("%") + kHugeVariable + "%\\default.css", REG_EXPAND_SZ),
          Sz(HKEY_CURRENT_USER, kStyles, "User Stylesheet", std::string("%") + kLongVariable + "%\\Default.css", REG_EXPAND_SZ)},
         {},
         "00=http://\r\n13=%browser_test_huge_folder%\\default.css\r\n12=<long>\\default.css\r\n",
         std::string(kStandardBlock) +
             "Prefix      :User Stylesheet\r\nStyle Sheet :%BROWSER_TEST_HUGE_FOLDER%\\default.css\r\nNormal      :No\r\n"
             "Prefix      :User Stylesheet\r\nStyle Sheet :<LONG>\\Default.css\r\nNormal      :No\r\n\r\n",
         2},
    };
}

// The buffer starts zeroed, so this gives an empty string if GetWindowsDirectoryA fails.
std::string WindowsDir()
{
    char dir[MAX_PATH] = {0};
    GetWindowsDirectoryA(dir, sizeof(dir));
    return dir;
}

// Lowers in place with the system's case mapping, for the lower-case tokens used in the result
// texts.
std::string Lower(std::string text)
{
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

void ReplaceAll(std::string& text, const std::string& token, const std::string& value)
{
    // The search resumes after the inserted value, so a value that itself contains the token is
    // not replaced again and the loop ends.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

std::string Resolve(std::string text)
{
    ReplaceAll(text, "<WIN>", WindowsDir());
    ReplaceAll(text, "<win>", Lower(WindowsDir()));
    ReplaceAll(text, "<LONG>", kLongFolder);
    ReplaceAll(text, "<long>", Lower(kLongFolder));
    return text;
}

class ScopedVariable
{
public:
    // m_name keeps the caller's pointer, so the name must outlive the object; the names used here
    // are static arrays.
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        SetEnvironmentVariableA(name, value.c_str());
    }
    // Passing NULL removes the variable, so it does not stay set for later tests.
    ~ScopedVariable() { SetEnvironmentVariableA(m_name, NULL); }

private:
    const char* m_name;
};
}

TEST(UrlPrefixScanner, RecordsPrefixesAndStyleSheetsByteForByte)
{
    // Both variables are set for the whole test because the last case's REG_EXPAND_SZ values
    // expand them.
    ScopedVariable longFolder(kLongVariable, kLongFolder);
    ScopedVariable hugeFolder(kHugeVariable, kHugeFolder);
    for (const PrefixCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // The work directory and registry guards are declared inside the loop, so their scopes end
        // with each case before the next case writes its values.
        testutil::ScopedWorkDir work;
        testutil::ScopedRegValues defaultPrefix(HKEY_LOCAL_MACHINE, kDefaultPrefix, {""});
        testutil::ScopedRegValues prefixes(HKEY_LOCAL_MACHINE, kPrefixes);
        testutil::ScopedRegValues machineStyle(HKEY_LOCAL_MACHINE, kStyles, {"User Stylesheet"});
        testutil::ScopedRegValues userStyle(HKEY_CURRENT_USER, kStyles, {"User Stylesheet"});
        // Every case starts from an existing default prefix key; cases then delete it or write
        // over its value.
        ASSERT_TRUE(defaultPrefix.KeyExisted()) << "Wine registers a default prefix";
        if (c.removeDefaultPrefixKey)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kDefaultPrefix);
        for (const Value& value : c.values)
            ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(value.root, value.path, value.name.c_str(), value.type, value.data));
        testutil::ScopedReference reference(c.rules);
        // When rules are requested but the reference component is missing, the case is marked
        // failed and skipped instead of run, because its expected output depends on those rules.
        if (!c.rules.empty() && !reference.Get())
        {
            ADD_FAILURE() << "the reference component is not available";
            continue;
        }

        testutil::ScannerOutput out = testutil::RunScanner(ScanUrlPrefixes, "ieurlprefix.tmp");
        EXPECT_TRUE(out.resultExists);
        EXPECT_EQ(Resolve(c.result), out.result);
        // The log always begins with the banner, even when the default prefix key was removed and
        // the case's log text is empty.
        EXPECT_EQ(kBanner + Resolve(c.log), out.log);
        EXPECT_EQ(c.found, out.found);
    }
}
