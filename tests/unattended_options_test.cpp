// The unattended scan's command line, and how it lives beside the maintenance option "-U".
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/startup.h"
#include "app/unattended_options.h"

namespace
{
// The current directory with a trailing backslash, so "out" becomes e.g. "C:\work\out"; a drive
// root such as "C:\" already ends in one and gets no second one.
std::string CurrentDirectory()
{
    char path[MAX_PATH] = {0};
    GetCurrentDirectoryA(sizeof(path), path);
    std::string text = path;
    if (!text.empty() && text.back() != '\\')
        text += '\\';
    return text;
}
}

// Options begin with "/", maintenance with "-": a command line that holds an option of the
// unattended scan is that scan's, and a "-" in it (a folder such as "C:\scan-logs") is only a
// character. Other "/" arguments leave the maintenance rule as it was.
TEST(UnattendedOptions, MaintenanceOptionAndUnattendedScanKeepApart)
{
    // The program's folder holds a "-", which must not be read as the maintenance option.
    const char* const program = "C:\\Program Files\\Anti-Spy\\Sentrova.exe";
    // Each command line with what both readers must make of it: once an unattended option such as
    // "/scan" is present, a "-U" anywhere is not maintenance, while "/scanner" is no such option
    // and leaves "-U" as MAINTENANCE_CLEAN.
    const struct
    {
        const char* commandLine;
        BOOL unattended;
        MaintenanceAction action;
    } cases[] = {
        {"\"C:\\Program Files\\Anti-Spy\\Sentrova.exe\" /scan /out C:\\scan-logs", TRUE, MAINTENANCE_NONE},
        {"C:\\Program Files\\Anti-Spy\\Sentrova.exe /scan /out \"D:\\logs -U\"", TRUE, MAINTENANCE_NONE},
        {"Sentrova.exe /out C:\\a-b /scan", TRUE, MAINTENANCE_NONE},
        {"Sentrova.exe   /scan -U", TRUE, MAINTENANCE_NONE},
        {"Sentrova.exe -U /scan", TRUE, MAINTENANCE_NONE},
        {"Sentrova.exe /Baseline C:\\old-report.json", TRUE, MAINTENANCE_NONE},
        {"Sentrova.exe \"/scan\"", TRUE, MAINTENANCE_NONE},
        {"Sentrova.exe /scanner -U", FALSE, MAINTENANCE_CLEAN},
        {"Sentrova.exe /catalogue=accept", FALSE, MAINTENANCE_NONE},
        {"Sentrova.exe /x -y", FALSE, MAINTENANCE_QUIT},
        {"Sentrova.exe", FALSE, MAINTENANCE_NONE},
        {"\"C:\\Anti-Spy\\Sentrova.exe\" -U", FALSE, MAINTENANCE_CLEAN},
        // The program's own folder may hold a "/"-free "-": still no option.
        {"C:\\Program Files\\Anti-Spy\\Sentrova.exe", FALSE, MAINTENANCE_NONE},
    };
    for (const auto& c : cases)
    {
        // The unattended check sees only what ProgramArguments leaves of the line, while
        // ParseMaintenanceOption takes the whole line and the program path; both must agree for
        // every case.
        EXPECT_EQ(c.unattended, IsUnattendedArguments(ProgramArguments(c.commandLine, program))) << c.commandLine;
        EXPECT_EQ(c.action, ParseMaintenanceOption(c.commandLine, program)) << c.commandLine;
    }
}

TEST(UnattendedOptions, ArgumentsAreReadAsDocumented)
{
    // here ends in a backslash, e.g. "C:\work\": "/scan" alone expects "C:\work", and relative
    // names such as "out" and "base.json" are expected beneath it.
    std::string here = CurrentDirectory();
    const struct
    {
        // Option names match without regard to case, and a quoted folder keeps its trailing
        // backslash.
        const char* arguments;
        bool accepted;
        std::string outFolder;   // accepted: the full path; refused: a part of the reason
        std::string baseline;
    } cases[] = {
        {"/scan", true, here.substr(0, here.size() - 1), ""},
        {" /SCAN /Out C:\\scan-logs", true, "C:\\scan-logs", ""},
        {"/scan /out \"C:\\scan logs\\\" /baseline \"C:\\keep\\clean.json\"", true, "C:\\scan logs\\",
         "C:\\keep\\clean.json"},
        {"/baseline base.json /scan /out out", true, here + "out", here + "base.json"},
        {"/scan /out", false, "/out needs a folder after it", ""},
        {"/scan /out /baseline x", false, "/out needs a folder after it", ""},
        {"/scan /baseline", false, "/baseline needs a file after it", ""},
        {"/scan /out a /out b", false, "/out is given twice", ""},
        {"/out C:\\logs", false, "/scan is missing", ""},
        {"/scan -U", false, "unknown argument: -U", ""},
        {"/scan /quiet", false, "unknown argument: /quiet", ""},
        {"/scan /out \"\"", false, "the path after /out is empty or too long", ""},
    };
    for (const auto& c : cases)
    {
        UnattendedOptions options;
        char error[512] = {0};
        // The zeroed buffer leaves error empty when nothing is refused.
        bool accepted = ParseUnattendedOptions(c.arguments, &options, error, sizeof(error)) != FALSE;
        EXPECT_EQ(c.accepted, accepted) << c.arguments << ": " << error;
        // A wrong acceptance is already reported above, so paths are only compared when both sides
        // accept.
        if (accepted && c.accepted)
        {
            // Paths compare without regard to case, since the drive letter or folder of here may
            // differ in case.
            EXPECT_STRCASEEQ(c.outFolder.c_str(), options.outFolder) << c.arguments;
            EXPECT_STRCASEEQ(c.baseline.c_str(), options.baseline) << c.arguments;
        }
        else if (!c.accepted)
        {
            // Refused cases hold a part of the reason in outFolder, which must appear in the
            // message.
            EXPECT_NE(nullptr, strstr(error, c.outFolder.c_str())) << c.arguments << ": " << error;
        }
    }
}

TEST(UnattendedOptions, OverlongPathIsRefusedNotCut)
{
    // "C:\" plus 400 characters is longer than MAX_PATH (260).
    std::string arguments = "/scan /out C:\\" + std::string(400, 'a');
    UnattendedOptions options;
    char error[512] = {0};
    EXPECT_FALSE(ParseUnattendedOptions(arguments.c_str(), &options, error, sizeof(error)));
    // The whole message is compared: an overlong path is refused like an empty one, not shortened
    // to fit.
    EXPECT_STREQ("the path after /out is empty or too long", error);
}
