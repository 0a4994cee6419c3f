/*
 * Tests the process and module enumerator against the running system. Helpers walk it with
 * FirstProcess/NextProcess and FirstModule/NextModule into plain vectors. Those results are
 * compared with process id lists taken just before and after each walk, and with a direct Tool
 * Help module snapshot. Most tests run once per method through a parameterized suite, and each
 * first asserts that SelectMethod really switched a fresh enumerator. PSAPI-only tests start with
 * a tiny capacity so the id and module arrays must grow by ENUM_CAPACITY_STEP. Child processes
 * started from helper executables give known ids, names and paths.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/regutil.h"
#include "scan/process_enum.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using systest::ChildProcess;
using systest::HelperPath;

// What one process entry reported during a walk, copied out because the same entry object is
// reused for every step.
struct WalkedProcess
{
    DWORD id;
    std::string name;
};

// One CProcessEntry is filled again on each step; the walk ends at the first FALSE, so an
// enumerator that cannot start at all yields an empty vector.
std::vector<WalkedProcess> WalkProcesses(CProcessEnumerator& enumerator)
{
    std::vector<WalkedProcess> walked;
    CProcessEntry entry;
    for (BOOL more = enumerator.FirstProcess(&entry); more; more = enumerator.NextProcess(&entry))
        walked.push_back(WalkedProcess{entry.ProcessId(), entry.Name()});
    return walked;
}

// Same pattern for modules; the process id must be passed to both FirstModule and NextModule.
std::vector<std::string> WalkModules(CProcessEnumerator& enumerator, DWORD processId)
{
    std::vector<std::string> paths;
    CModuleEntry entry;
    for (BOOL more = enumerator.FirstModule(processId, &entry); more; more = enumerator.NextModule(processId, &entry))
        paths.push_back(entry.Path());
    return paths;
}

// Converts byte by byte through unsigned char, because tolower on a negative char value, as bytes
// above 127 would be, is undefined; the tests compare paths and names without regard to case.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Everything after the last backslash, e.g. "C:\\tools\\a.exe" gives "a.exe"; a path with no
// backslash comes back whole.
std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Full path of the running test executable; the zeroed buffer makes a failed call yield an empty
// string.
std::string OwnImagePath()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof(path));
    return path;
}

// The modules of a process as Tool Help lists them, called directly.
std::vector<std::string> ToolHelpModules(DWORD processId)
{
    std::vector<std::string> paths;
    // On failure the snapshot is INVALID_HANDLE_VALUE, and the && in the loop start keeps
    // Module32First from being called, so the list is empty.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    MODULEENTRY32 module;
    // Module32First fails unless dwSize is set to the structure's size first.
    module.dwSize = sizeof(module);
    for (BOOL more = snapshot != INVALID_HANDLE_VALUE && Module32First(snapshot, &module); more;
         more = Module32Next(snapshot, &module))
        paths.push_back(module.szExePath);
    if (snapshot != INVALID_HANDLE_VALUE)
        CloseHandle(snapshot);
    return paths;
}

// Each id at most once, and every process that lived through the whole walk is in it.
void ExpectCompleteWalk(const std::vector<WalkedProcess>& walked, const std::vector<DWORD>& before,
                        const std::vector<DWORD>& after)
{
    // insert(...).second is false when the id is already in the set, which flags a duplicate.
    std::set<DWORD> seen;
    for (const WalkedProcess& process : walked)
        EXPECT_TRUE(seen.insert(process.id).second) << "process " << process.id << " reported twice";
    // Only ids present both before and after the walk must appear; e.g. before {4, 8, 12} and
    // after {4, 12, 20} require just 4 and 12, since 8 ended and 20 started during the walk.
    std::set<DWORD> later(after.begin(), after.end());
    for (DWORD id : before)
    {
        if (later.count(id))
        {
            EXPECT_TRUE(seen.count(id)) << "process " << id << " missing from the walk";
        }
    }
}

// Linear search returning a pointer into the vector, valid only while that vector is left
// unchanged; NULL when the id is absent.
const WalkedProcess* FindProcess(const std::vector<WalkedProcess>& walked, DWORD id)
{
    for (const WalkedProcess& process : walked)
    {
        if (process.id == id)
            return &process;
    }
    return NULL;
}

}

// Googletest prints EnumMethod values in failure messages through this PrintTo overload; any value
// other than the two methods prints as "None".
void PrintTo(EnumMethod method, std::ostream* out)
{
    *out << (method == EnumMethod::Psapi ? "Psapi" : method == EnumMethod::ToolHelp ? "ToolHelp" : "None");
}

namespace
{
// Carries only the EnumMethod parameter that the TEST_P cases read with GetParam().
class ProcessEnumeratorTest : public ::testing::TestWithParam<EnumMethod>
{
};

TEST(ProcessEnumerator, ChoosesToolHelpFirstAndSwitchesOnlyToAvailableMethods)
{
    CProcessEnumerator enumerator;
    // A fresh enumerator starts on Tool Help, and SelectMethod returns the method in force after
    // the call.
    EXPECT_EQ(EnumMethod::ToolHelp, enumerator.Method());
    EXPECT_EQ(EnumMethod::Psapi, enumerator.SelectMethod(EnumMethod::Psapi));
    EXPECT_EQ(EnumMethod::ToolHelp, enumerator.SelectMethod(EnumMethod::ToolHelp));
    // A value naming no facility is not available: the method in force stays.
    EXPECT_EQ(EnumMethod::ToolHelp, enumerator.SelectMethod(static_cast<EnumMethod>(7)));
    // None is accepted, and from then on every walk fails at once.
    EXPECT_EQ(EnumMethod::None, enumerator.SelectMethod(EnumMethod::None));

    CProcessEntry process;
    CModuleEntry module;
    // NextProcess also fails without a preceding FirstProcess.
    EXPECT_FALSE(enumerator.FirstProcess(&process));
    EXPECT_FALSE(enumerator.NextProcess(&process));
    EXPECT_FALSE(enumerator.FirstModule(GetCurrentProcessId(), &module));
}

// Wine loads no "psapi.dll" into a program whose DLL override disables it: a machine without
// PSAPI. The enumerator still starts, keeps Tool Help and refuses to switch to PSAPI.
TEST(ProcessEnumerator, WithoutPsapiSelectingItKeepsToolHelp)
{
    testutil::ScopedWorkDir work;
    // The helper's exit code for "methods" differs once PSAPI is disabled for it.
    const std::string runner = HelperPath("sys_runscan.exe");
    EXPECT_EQ(212, testutil::RunProcess("\"" + runner + "\" methods"));

    const std::string overrides = "Software\\Wine\\AppDefaults\\sys_runscan.exe\\DllOverrides";
    // Removes the runner's whole AppDefaults key afterwards, so the override cannot leak into
    // later runs of the same helper.
    testutil::ScopedRegKeyDeleter cleanup(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\sys_runscan.exe");
    CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, overrides.c_str()));
    ASSERT_EQ(ERROR_SUCCESS, key.SetString("psapi", ""));
    key.Close();
    EXPECT_EQ(222, testutil::RunProcess("\"" + runner + "\" methods"));
}

TEST_P(ProcessEnumeratorTest, WalkReportsEveryProcessOnceWithItsName)
{
    // Two live children give known ids beside the test's own process.
    ChildProcess first;
    ChildProcess second;
    ASSERT_TRUE(first.Start(HelperPath("sys_sockets.exe"), ""));
    ASSERT_TRUE(second.Start(HelperPath("sys_sockets.exe"), ""));

    CProcessEnumerator enumerator;
    // Stops the test if the method could not be selected, rather than silently testing the other
    // method.
    ASSERT_EQ(GetParam(), enumerator.SelectMethod(GetParam()));
    // Process ids are listed just before and just after the walk, so ExpectCompleteWalk can tell
    // stable processes from ones that came or went.
    std::vector<DWORD> before = systest::ListProcessIds();
    std::vector<WalkedProcess> walked = WalkProcesses(enumerator);
    std::vector<DWORD> after = systest::ListProcessIds();
    ExpectCompleteWalk(walked, before, after);

    const WalkedProcess* self = FindProcess(walked, GetCurrentProcessId());
    const WalkedProcess* child = FindProcess(walked, first.Pid());
    ASSERT_TRUE(self && child && FindProcess(walked, second.Pid()));
    if (GetParam() == EnumMethod::Psapi)
    {
        // PSAPI names the main module's full path.
        EXPECT_EQ(Lower(OwnImagePath()), Lower(self->name));
        EXPECT_EQ(Lower(first.ExePath()), Lower(child->name));
    }
    else
    {
        // Tool Help on the NT family gives the executable's file name.
        EXPECT_EQ(Lower(BaseName(OwnImagePath())), Lower(self->name));
        EXPECT_EQ("sys_sockets.exe", Lower(child->name));
    }
}

TEST_P(ProcessEnumeratorTest, ProcessThatCannotBeOpenedIsStillReported)
{
    ChildProcess guarded;
    // The extra true argument starts the child in the guarded way these tests treat as a process
    // that cannot be opened.
    ASSERT_TRUE(guarded.Start(HelperPath("sys_sockets.exe"), "", true));
    CProcessEnumerator enumerator;
    ASSERT_EQ(GetParam(), enumerator.SelectMethod(GetParam()));
    std::vector<WalkedProcess> walked = WalkProcesses(enumerator);
    const WalkedProcess* child = FindProcess(walked, guarded.Pid());
    ASSERT_TRUE(child);
    // Only PSAPI opens the process to name it; Tool Help reads the name from its snapshot.
    EXPECT_EQ(GetParam() == EnumMethod::Psapi ? "N/A (security restriction)" : "sys_sockets.exe", child->name);

    CModuleEntry module;
    // Only under PSAPI must the module walk of the guarded process fail; under Tool Help it is not
    // checked.
    if (GetParam() == EnumMethod::Psapi)
    {
        EXPECT_FALSE(enumerator.FirstModule(guarded.Pid(), &module));
    }
}

TEST_P(ProcessEnumeratorTest, ModuleWalkStartsWithTheMainImage)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), ""));
    CProcessEnumerator enumerator;
    ASSERT_EQ(GetParam(), enumerator.SelectMethod(GetParam()));

    std::vector<std::string> own = WalkModules(enumerator, GetCurrentProcessId());
    ASSERT_FALSE(own.empty());
    // The first module of the test's own process must be its executable.
    EXPECT_EQ(Lower(OwnImagePath()), Lower(own[0]));
    // The same modules as Tool Help lists when asked directly.
    std::vector<std::string> expected = ToolHelpModules(GetCurrentProcessId());
    // Order and letter case may differ between the two lists, so copies are lowered and sorted;
    // duplicates still count.
    std::vector<std::string> ownSorted = own;
    for (std::string& path : ownSorted)
        path = Lower(path);
    for (std::string& path : expected)
        path = Lower(path);
    std::sort(ownSorted.begin(), ownSorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ownSorted);

    std::vector<std::string> other = WalkModules(enumerator, child.Pid());
    ASSERT_FALSE(other.empty());
    // In another process, too, the walk starts with that process's executable.
    EXPECT_EQ(Lower(child.ExePath()), Lower(other[0]));
}

TEST_P(ProcessEnumeratorTest, EachModuleWalkRestartsAndClosesThePreviousOne)
{
    CProcessEnumerator enumerator;
    ASSERT_EQ(GetParam(), enumerator.SelectMethod(GetParam()));
    CModuleEntry module;
    // The current process has at least two modules, so a second step exists and names a different
    // path.
    ASSERT_TRUE(enumerator.FirstModule(GetCurrentProcessId(), &module));
    const std::string first = module.Path();
    ASSERT_TRUE(enumerator.NextModule(GetCurrentProcessId(), &module));
    EXPECT_NE(first, module.Path());

    // Handle count after one full restart serves as the baseline; ten more restarts must not raise
    // it, so each FirstModule has to release what the previous walk held.
    DWORD handlesAfterOneWalk = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfterOneWalk);
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(enumerator.FirstModule(GetCurrentProcessId(), &module));
        EXPECT_EQ(first, module.Path());
        ASSERT_TRUE(enumerator.NextModule(GetCurrentProcessId(), &module));
    }
    DWORD handlesAfterMoreWalks = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfterMoreWalks);
    EXPECT_EQ(handlesAfterOneWalk, handlesAfterMoreWalks);
}

// The name generator gives each instance a readable suffix, "Psapi" or "ToolHelp", instead of an
// index.
INSTANTIATE_TEST_SUITE_P(BothMethods, ProcessEnumeratorTest,
                         ::testing::Values(EnumMethod::Psapi, EnumMethod::ToolHelp),
                         [](const ::testing::TestParamInfo<EnumMethod>& info) {
                             return std::string(info.param == EnumMethod::Psapi ? "Psapi" : "ToolHelp");
                         });

TEST(ProcessEnumerator, PsapiIdArrayGrowsUntilTheListFits)
{
    ChildProcess children[3];
    for (ChildProcess& child : children)
        ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), ""));
    // Capacity 2 is smaller than the three children plus the test process, so the id array must
    // grow; the capacity check expects one growth step to be enough.
    CProcessEnumerator enumerator(2);
    ASSERT_EQ(EnumMethod::Psapi, enumerator.SelectMethod(EnumMethod::Psapi));
    std::vector<DWORD> before = systest::ListProcessIds();
    std::vector<WalkedProcess> walked = WalkProcesses(enumerator);
    std::vector<DWORD> after = systest::ListProcessIds();
    ASSERT_GT(walked.size(), 2u);
    EXPECT_EQ(2u + ENUM_CAPACITY_STEP, enumerator.Capacity());
    ExpectCompleteWalk(walked, before, after);
}

// A list exactly as long as the array may have been cut: the array grows and the list is read again.
TEST(ProcessEnumerator, PsapiListThatFillsTheArrayExactlyIsReadAgain)
{
    // Up to five tries, because the array matches the list exactly only if no process starts or
    // ends meanwhile.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        std::vector<DWORD> before = systest::ListProcessIds();
        // Capacity equals the current process count, e.g. 30: the first read fills all 30 slots,
        // the array grows to 30 + ENUM_CAPACITY_STEP and the list is read again.
        CProcessEnumerator enumerator(static_cast<DWORD>(before.size()));
        ASSERT_EQ(EnumMethod::Psapi, enumerator.SelectMethod(EnumMethod::Psapi));
        std::vector<WalkedProcess> walked = WalkProcesses(enumerator);
        std::vector<DWORD> after = systest::ListProcessIds();
        std::set<DWORD> stable(before.begin(), before.end());
        if (stable != std::set<DWORD>(after.begin(), after.end()))
            continue;   // a process came or went meanwhile: the array size no longer matched
        EXPECT_EQ(before.size() + ENUM_CAPACITY_STEP, enumerator.Capacity());
        EXPECT_EQ(before.size(), walked.size());
        ExpectCompleteWalk(walked, before, after);
        return;
    }
    FAIL() << "the process list kept changing";
}

TEST(ProcessEnumerator, PsapiModuleArrayGrowsAndHoldsEightByteHandles)
{
    // A module array of one slot must grow for the test process's modules; one step is expected to
    // hold them all.
    CProcessEnumerator enumerator(1);
    ASSERT_EQ(EnumMethod::Psapi, enumerator.SelectMethod(EnumMethod::Psapi));
    std::vector<std::string> modules = WalkModules(enumerator, GetCurrentProcessId());
    EXPECT_EQ(1u + ENUM_CAPACITY_STEP, enumerator.Capacity());
    // Counted in handles of sizeof(HMODULE) bytes: as many modules as Tool Help lists, none twice.
    EXPECT_EQ(ToolHelpModules(GetCurrentProcessId()).size(), modules.size());
    // A module counted twice would show up here as fewer distinct paths than entries.
    std::set<std::string> distinct(modules.begin(), modules.end());
    EXPECT_EQ(modules.size(), distinct.size());
}

// Names are looked up when their turn comes: a process that ended after the listing cannot be opened.
TEST(ProcessEnumerator, PsapiProcessThatEndsBeforeItsTurnIsRestricted)
{
    CProcessEnumerator enumerator;
    ASSERT_EQ(EnumMethod::Psapi, enumerator.SelectMethod(EnumMethod::Psapi));
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // A new child on each try, started before FirstProcess takes the process list.
        ChildProcess child;
        ASSERT_TRUE(child.Start(HelperPath("sys_sockets.exe"), ""));
        DWORD childId = child.Pid();
        CProcessEntry entry;
        ASSERT_TRUE(enumerator.FirstProcess(&entry));
        // If the child is the first entry, its name has already been read, so this try proves
        // nothing.
        if (entry.ProcessId() == childId)
            continue;   // its turn has passed already
        child.Terminate();
        // The system lets go of an ended process a little later; from then on it cannot be opened.
        for (int wait = 0; wait < 100; ++wait)
        {
            // Polls for up to 100 × 50 ms; once OpenProcess fails, the later lookup of the child's
            // name must fail too.
            HANDLE stillThere = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, childId);
            if (!stillThere)
                break;
            CloseHandle(stillThere);
            Sleep(50);
        }
        std::string name;
        // The rest of the walk is read; name stays empty if the child's id is never reported,
        // which fails the expectation.
        while (enumerator.NextProcess(&entry))
        {
            if (entry.ProcessId() == childId)
                name = entry.Name();
        }
        EXPECT_EQ("N/A (security restriction)", name);
        return;
    }
    FAIL() << "the child was always listed first";
}

TEST(ProcessEnumerator, PsapiImagePathLongerThan255IsCut)
{
    testutil::ScopedWorkDir work;
    // 258 characters: longer than a name may be, still within what programs can be started from.
    const std::string fileName = "\\sys_sockets_with_a_long_name.exe";
    std::string folder = work.Path();
    // Adds 34-character folders while at least 40 characters of room remain below 258 for the last
    // folder and the file name.
    while (folder.size() + 40 + fileName.size() < 258)
    {
        folder += "\\deep-folder-for-a-long-image-path";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL)) << folder;
    }
    // The last folder is filled with 'x' so that folder, its backslash and the file name come to
    // exactly 258 characters.
    folder += "\\" + std::string(258 - fileName.size() - folder.size() - 1, 'x');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL)) << folder;
    const std::string image = folder + fileName;
    ASSERT_EQ(258u, image.size());
    ASSERT_TRUE(CopyFileA(HelperPath("sys_sockets.exe").c_str(), image.c_str(), FALSE));
    {
        ChildProcess child;
        ASSERT_TRUE(child.Start(image, ""));
        CProcessEnumerator enumerator;
        ASSERT_EQ(EnumMethod::Psapi, enumerator.SelectMethod(EnumMethod::Psapi));
        std::vector<WalkedProcess> walked = WalkProcesses(enumerator);
        const WalkedProcess* found = FindProcess(walked, child.Pid());
        ASSERT_TRUE(found);
        // PSAPI reports only the first 255 characters of the image path.
        EXPECT_EQ(Lower(image.substr(0, 255)), Lower(found->name));
    }
}
}
