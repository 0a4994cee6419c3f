/*
 * Tests the URL search hook scanner by building registry state for each case, running the scanner
 * and comparing its result file, log and count byte for byte. Each HookCase says whether the hooks
 * key is absent, empty or filled, which value names go into it and which InprocServer32 defaults
 * exist. The test writes these under scoped registry helpers, runs the scanner, then puts the real
 * Windows folder into the expected text before comparing. A second test checks that only the exact
 * default class id, in any letter case, counts as the default hook.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/search_hook.h"
#include "scan/searchhook_scanner.h"
#include "tests/testutil.h"

namespace
{
// Opened under HKEY_CURRENT_USER: the hooks are the value names of this key.
const char kHooks[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";
// Every log starts with this banner, even when no hook is found; the test prepends it to each
// case's expected log.
const std::string kBanner = "\r\n====================All IE Url Search Hook====================\r\n";

// The default hook's class id in both cases; the first case writes the lower-case form as the
// value name and still expects "Normal: Yes" and flag 0.
const char kDefaultHook[] = "{CFBFAE00-17A6-11D0-99CB-00C04FD64497}";
const char kDefaultHookLower[] = "{cfbfae00-17a6-11d0-99cb-00c04fd64497}";
// Hooks only these tests register.
const char kOtherHook[] = "{B7E05C01-5EB1-4C2E-9A51-0000000000E5}";
// Written before the 120-character name in the last case, to show that hooks before the skipped
// name are still listed.
const char kFirstHook[] = "{A7E05C01-5EB1-4C2E-9A51-0000000000F6}";

// The default value written under HKEY_CLASSES_ROOT\CLSID\{classId}\InprocServer32; type
// REG_EXPAND_SZ is used to check that the scanner expands variables in the path.
struct HookDll
{
    const char* classId;
    DWORD type;
    std::string path;
};

// NO_KEY leaves the hooks key uncreated, EMPTY_KEY creates it with no values, and HOOKS creates it
// and writes the listed names.
enum HookKey
{
    NO_KEY,
    EMPTY_KEY,
    HOOKS
};

struct HookCase
{
    const char* name;
    HookKey key;
    std::vector<std::string> hooks;   // value names, written in this order
    std::vector<HookDll> dlls;
    // One line per hook: flag, class id and DLL path joined by '=', with flag 0 for the default
    // hook and 1 for any other; a missing default hook gives "11" instead.
    std::string result;
    std::string log;   // after the banner; <WIN> stands for the Windows folder
    // In these cases the count is 1 when a foreign hook is listed or the default hook is missing,
    // and 0 otherwise.
    int found;
};

// Shared by the empty-key and missing-key cases: both are reported the same way.
const char kMissingLog[] = "Default UrlSearchHook Missing\r\n\r\n";

std::vector<HookCase> Cases()
{
    // "{B" plus 118 zeros is 120 characters long; the case expects this name to be passed over
    // while the names before and after it appear in the order they were written.
    const std::string longName = "{B" + std::string(118, '0');
    return {
        {"only the default hook, written in lower case", HOOKS, {kDefaultHookLower},
         {{kDefaultHook, REG_SZ, "C:\\Test\\hook.dll"}},
         std::string("0=") + kDefaultHookLower + "=C:\\Test\\hook.dll\r\n",
         std::string("Url Search Hook :") + kDefaultHookLower + "\r\n"
         "Dll Path        :C:\\Test\\hook.dll\r\n"
         "Normal          :Yes\r\n\r\n",
         0},

        {"the default hook and another one", HOOKS, {kOtherHook, kDefaultHook},
         {{kDefaultHook, REG_SZ, "C:\\Test\\hook.dll"}, {kOtherHook, REG_SZ, "C:\\Test\\other hook.dll"}},
         std::string("1=") + kOtherHook + "=C:\\Test\\other hook.dll\r\n"
         "0=" + kDefaultHook + "=C:\\Test\\hook.dll\r\n",
         std::string("Url Search Hook :") + kOtherHook + "\r\n"
         "Dll Path        :C:\\Test\\other hook.dll\r\n"
         "Normal          :No\r\n\r\n"
         "Url Search Hook :" + kDefaultHook + "\r\n"
         "Dll Path        :C:\\Test\\hook.dll\r\n"
         "Normal          :Yes\r\n\r\n",
         1},

        {"only another hook, not registered: no missing report", HOOKS, {kOtherHook}, {},
         std::string("1=") + kOtherHook + "=\r\n",
         std::string("Url Search Hook :") + kOtherHook + "\r\n"
         "Dll Path        :\r\n"
         "Normal          :No\r\n\r\n",
         1},

        {"an empty hook key reports the missing default hook", EMPTY_KEY, {}, {}, "11\r\n", kMissingLog, 1},

        {"a missing hook key reports the missing default hook", NO_KEY, {}, {}, "11\r\n", kMissingLog, 1},

        {"an expandable DLL path of the default hook is expanded", HOOKS, {kDefaultHook},
         {{kDefaultHook, REG_EXPAND_SZ, "%SystemRoot%\\system32\\ieframe.dll"}},
         std::string("0=") + kDefaultHook + "=<WIN>\\system32\\ieframe.dll\r\n",
         std::string("Url Search Hook :") + kDefaultHook + "\r\n"
         "Dll Path        :<WIN>\\system32\\ieframe.dll\r\n"
         "Normal          :Yes\r\n\r\n",
         0},

        {"a 120-character name is passed over, the hooks after it listed", HOOKS, {kFirstHook, longName, kDefaultHook},
         {{kDefaultHook, REG_SZ, "C:\\Test\\hook.dll"}},
         std::string("1=") + kFirstHook + "=\r\n"
         "0=" + kDefaultHook + "=C:\\Test\\hook.dll\r\n",
         std::string("Url Search Hook :") + kFirstHook + "\r\n"
         "Dll Path        :\r\n"
         "Normal          :No\r\n\r\n"
         "Url Search Hook :" + kDefaultHook + "\r\n"
         "Dll Path        :C:\\Test\\hook.dll\r\n"
         "Normal          :Yes\r\n\r\n",
         1},
    };
}

// Replaces each "<WIN>" with the folder GetWindowsDirectoryA reports; the search restarts at the
// front, which ends because the folder path holds no "<WIN>".
std::string Resolve(std::string text)
{
    char dir[MAX_PATH] = {0};
    GetWindowsDirectoryA(dir, sizeof(dir));
    for (size_t at = text.find("<WIN>"); at != std::string::npos; at = text.find("<WIN>"))
        text.replace(at, 5, dir);
    return text;
}

// Yields a path relative to HKEY_CLASSES_ROOT, e.g. "CLSID\\{...}\\InprocServer32".
std::string InprocServerKey(const char* classId)
{
    return std::string("CLSID\\") + classId + "\\InprocServer32";
}
}

TEST(UrlSearchHookScanner, RecordsHooksByteForByte)
{
    for (const HookCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        testutil::ScopedWorkDir work;
        testutil::ScopedRegValues hooks(HKEY_CURRENT_USER, kHooks);
        // Hooks already present would add lines of their own and break the byte-for-byte
        // comparison.
        ASSERT_FALSE(hooks.KeyExisted()) << "the prefix has search hooks of its own";
        // The cases overwrite the unnamed value of the default hook's InprocServer32 key, so that
        // value is put under a scoped helper.
        testutil::ScopedRegValues defaultDll(HKEY_CLASSES_ROOT, InprocServerKey(kDefaultHook), {""});
        // Removes the other hook's CLSID key, which the second case creates.
        testutil::ScopedRegKeyDeleter otherClass(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kOtherHook);
        if (c.key != NO_KEY)
        {
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kHooks, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
            RegCloseKey(key);
        }
        for (const std::string& hook : c.hooks)
        {
            // The data is never read: a long one must not matter.
            ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CURRENT_USER, kHooks, hook.c_str(), REG_SZ,
                                                           std::string(1000, 'd') + '\0'));
        }
        for (const HookDll& dll : c.dlls)
        {
            // A NULL value name writes the key's default value; the appended '\0' stores the
            // string with its terminator.
            ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(HKEY_CLASSES_ROOT, InprocServerKey(dll.classId), NULL,
                                                           dll.type, dll.path + '\0'));
        }

        // Runs after all registry writes, so the scanner sees the complete state of the case.
        testutil::ScannerOutput out = testutil::RunScanner(ScanUrlSearchHooks, "ieurlsearchhook.tmp");
        EXPECT_TRUE(out.resultExists);
        EXPECT_EQ(Resolve(c.result), out.result);
        EXPECT_EQ(kBanner + Resolve(c.log), out.log);
        EXPECT_EQ(c.found, out.found);
    }
}

TEST(UrlSearchHookScanner, DefaultHookIsKnownInAnyCase)
{
    // Upper and lower case both match; the forms without braces, empty or with trailing text do
    // not.
    EXPECT_TRUE(IsDefaultSearchHook(kDefaultHook));
    EXPECT_TRUE(IsDefaultSearchHook(kDefaultHookLower));
    EXPECT_FALSE(IsDefaultSearchHook(kOtherHook));
    EXPECT_FALSE(IsDefaultSearchHook("CFBFAE00-17A6-11D0-99CB-00C04FD64497"));
    EXPECT_FALSE(IsDefaultSearchHook(""));
    // A foreign hook named like the default one with something after it stays foreign.
    EXPECT_FALSE(IsDefaultSearchHook("{CFBFAE00-17A6-11D0-99CB-00C04FD64497}x"));
}
