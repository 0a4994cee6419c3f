// Start-up of the real program: the maintenance option, the update swap and the failure
// messages, seen from outside the process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "cleaner/ICustomizedCleaner.h"
#include "reference/IReference.h"
#include "tests/testutil.h"

using testutil::FileExists;
using testutil::ReadFileBytes;
using testutil::WriteFileBytes;

namespace
{
std::string ProgramPath()
{
    return testutil::BinDir() + "\\Sentrova.exe";
}

// Starts a command line in the current directory, answers the program's message boxes and waits
// for it to end. Returns its exit code; boxes receives what it showed.
int RunCommandLine(const std::string& commandLine, std::vector<testutil::AnsweredBox>* boxes)
{
    DWORD processId = 0;
    HANDLE process = testutil::StartProcess(commandLine, NULL, &processId);
    if (!process)
        return -1;
    DWORD exitCode = static_cast<DWORD>(-1);
    {
        testutil::MessageBoxAnswerer answerer(processId);
        if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &exitCode);
        else
            TerminateProcess(process, 99);
        if (boxes)
            *boxes = answerer.Boxes();
    }
    CloseHandle(process);
    return static_cast<int>(exitCode);
}

// The program with the given arguments, its path quoted.
int RunProgram(const std::string& program, const std::string& arguments, std::vector<testutil::AnsweredBox>* boxes)
{
    return RunCommandLine("\"" + program + "\"" + arguments, boxes);
}

void MakeWorkingFiles()
{
    const char* names[] = {"overall.log", "UserInfo.txt", "process.tmp", "fa.tmp", "keylogger.tmp"};
    for (const char* name : names)
        WriteFileBytes(name, "x");
    CreateDirectoryA("backup", NULL);
    WriteFileBytes("backup\\1-2-3-4-5-6.svb", "x");
    CreateDirectoryA("backup\\keep", NULL);
}
}

TEST(StartupProgram, MaintenanceOptionCleansAndEndsWithoutAWindow)
{
    testutil::ScopedWorkDir dir;
    MakeWorkingFiles();
    std::vector<testutil::AnsweredBox> boxes;
    EXPECT_EQ(0, RunProgram(ProgramPath(), " -U", &boxes));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(FileExists("overall.log"));
    EXPECT_FALSE(FileExists("UserInfo.txt"));
    EXPECT_FALSE(FileExists("process.tmp"));
    EXPECT_FALSE(FileExists("backup\\1-2-3-4-5-6.svb"));
    EXPECT_TRUE(FileExists("backup\\keep"));
}

TEST(StartupProgram, OtherOptionEndsAtOnceTouchingNothing)
{
    testutil::ScopedWorkDir dir;
    MakeWorkingFiles();
    WriteFileBytes("~update.dll", "pending");
    std::vector<testutil::AnsweredBox> boxes;
    EXPECT_EQ(0, RunProgram(ProgramPath(), " -x", &boxes));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(FileExists("overall.log"));
    EXPECT_TRUE(FileExists("backup\\1-2-3-4-5-6.svb"));
    EXPECT_EQ("pending", ReadFileBytes("~update.dll"));
}

TEST(StartupProgram, DashInTheInstallFolderDoesNotStopStartUp)
{
    testutil::ScopedWorkDir dir;
    CreateDirectoryA("anti-spy", NULL);
    std::string program = dir.Path() + "\\anti-spy\\Sentrova.exe";
    ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), program.c_str(), FALSE));
    MakeWorkingFiles();

    // With the reference component unavailable, start-up goes as far as creating it and stops there.
    testutil::ScopedBrokenRegistration broken(CLSID_SentrovaReference);
    ASSERT_TRUE(broken.WasRegistered());
    std::vector<testutil::AnsweredBox> boxes;
    RunProgram(program, "", &boxes);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Can't Initialize COM Object", boxes[0].text);
    EXPECT_EQ("Error", boxes[0].caption);
    EXPECT_TRUE(FileExists("overall.log"));
}

// Started by an unquoted path that holds a blank before a "-" (as an unquoted Run entry starts
// it): the path is the program's own, not an option.
TEST(StartupProgram, UnquotedInstallPathWithBlankAndDashIsNoOption)
{
    testutil::ScopedWorkDir dir;
    std::string folder = dir.Path() + "\\Program Files";
    CreateDirectoryA(folder.c_str(), NULL);
    folder += "\\Anti-Spy";
    CreateDirectoryA(folder.c_str(), NULL);
    std::string program = folder + "\\Sentrova.exe";
    ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), program.c_str(), FALSE));
    MakeWorkingFiles();
    testutil::ScopedBrokenRegistration broken(CLSID_SentrovaReference);
    ASSERT_TRUE(broken.WasRegistered());

    std::vector<testutil::AnsweredBox> boxes;
    RunCommandLine(program, &boxes);
    ASSERT_EQ(1u, boxes.size()) << "start-up ended before creating the components";
    EXPECT_EQ("Can't Initialize COM Object", boxes[0].text);
    EXPECT_TRUE(FileExists("overall.log"));

    EXPECT_EQ(0, RunCommandLine(program + " -U", &boxes));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(FileExists("overall.log"));
    EXPECT_FALSE(FileExists("backup\\1-2-3-4-5-6.svb"));
}

// A pending library is installed only when the makers signed it; a signed one is installed
// before the components are created (tests/update_program_test.cpp, with a program that
// trusts the tests' key).
TEST(StartupProgram, UnsignedPendingUpdateIsRejectedBeforeTheComponentsAreCreated)
{
    testutil::ScopedWorkDir dir;
    WriteFileBytes("sentrova.dll", "old library");
    WriteFileBytes("~update.dll", "new library");
    testutil::ScopedBrokenRegistration broken(CLSID_CustomizedCleaner);
    ASSERT_TRUE(broken.WasRegistered());
    std::vector<testutil::AnsweredBox> boxes;
    RunProgram(ProgramPath(), "", &boxes);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("The downloaded reference file was not installed: its signature is not valid. Sentrova goes on with "
              "its current reference file.",
              boxes[0].text);
    EXPECT_EQ("Update", boxes[0].caption);
    EXPECT_EQ("Can't Initialize COM Object : CustomizedCleaner", boxes[1].text);
    EXPECT_EQ("Error", boxes[1].caption);
    EXPECT_EQ("old library", ReadFileBytes("sentrova.dll"));
    EXPECT_FALSE(FileExists("~update.dll"));
}
