/*
 * Tests the ActiveX scanner against a temporary download folder whose path is written to the
 * ActiveXCache registry value, with COM classes registered only for the test. Each table case
 * writes files and registers classes, runs ScanActiveX through RunScanner, and compares the found
 * count, the result text and the log after the banner. %DIR% and %dir% in the expected text stand
 * for the folder path as written and in lower case. The other tests cover walk order, an overlong
 * class name, a locked inf file and a missing or unset folder, and each checks that the current
 * directory is left as it was.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scan/activex_scanner.h"
#include "tests/ext_testutil.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using exttest::Banner;
using exttest::ScopedClass;
using exttest::ScopedRegKey;
using testutil::RunScanner;
using testutil::ScannerOutput;

// Made a subfolder of the test's work directory.
const char kFolderName[] = "Downloaded Program Files";

struct ControlFile
{
    std::string name;
    std::string content;
};

struct ClassRegistration
{
    std::string classId;
    std::string serverKey;
    std::string serverPath;   // "%DIR%" stands for the download folder's full path
};

struct ActiveXCase
{
    const char* name;
    std::vector<ControlFile> files;
    std::vector<ClassRegistration> classes;
    // Expected found count: in the table it is 1 exactly in the cases whose log holds a "Yes"
    // verdict.
    int found;
    std::string results;   // "%DIR%" as above, "%dir%" for it in lower case
    std::string log;       // after the banner
};

// One log entry: class id, path line, file type line and verdict, each ending in CRLF, and then a
// blank line.
std::string LogBlock(const std::string& classId, const std::string& pathLine, const std::string& typeLine,
                     const std::string& verdict)
{
    return "CLSID      :" + classId + "\r\n" + pathLine + "\r\n" + typeLine + "\r\n" + "Malicious  :" + verdict +
           "\r\n\r\n";
}

const char kFlagged[] = "{E7D00001-0000-4000-8000-00000000D001}";   // the rule below flags it
const char kTestDescription[] = "Test control";

std::vector<ActiveXCase> Cases()
{
    const std::string a1 = kFlagged;
    const std::string a2 = "{E7D00002-0000-4000-8000-00000000D002}";
    const std::string a3 = "{E7D00003-0000-4000-8000-00000000D003}";
    const std::string a4 = "{E7D00004-0000-4000-8000-00000000D004}";
    const std::string b2 = "{E7D00012-0000-4000-8000-00000000D012}";
    const std::string c1 = "{E7D00021-0000-4000-8000-00000000D021}";
    const std::string c2 = "{E7D00022-0000-4000-8000-00000000D022}";
    const std::string d0 = "{E7D00030-0000-4000-8000-00000000D030}";
    const std::string d1 = "{E7D00031-0000-4000-8000-00000000D031}";
    const std::string e1 = "{E7D00041-0000-4000-8000-00000000D041}";
    // The verdict logged for a class that the reference rule flags.
    const std::string yes = std::string("Yes -- ") + kTestDescription;
    // In the first case the inf gives three classes: the first id, the first id on the "and" line,
    // and the id after "junk}", while the FileVersion line gives none.
    return {
        {"inf lines name classes; the cut follows the first closing brace",
         {{"ctl.inf",
           "[Add.Code]\r\nctl.ocx=ctl.ocx\r\n\r\n[ctl.ocx]\r\nclsid=" + a1 + "\r\n"
           "\n"   // an empty line does not end the file
           "clsid=" + a2 + " and " + a3 + "\r\n"
           "junk}x" + a4 + "\r\n"
           "FileVersion=1,0,0,1\r\n"}},
         {{a1, "InprocServer32", "%DIR%\\CTL.OCX"}},
         1,
         "10=" + a1 + "=%DIR%\\CTL.OCX=ctl.inf=Test control\r\n" +   //
             "00=" + a2 + "==ctl.inf=\r\n" +                        //
             "00=" + a4 + "<0D><0A>==ctl.inf=\r\n",   // the line end the cut kept stays on the line
         LogBlock(a1, "Dll Path   :%DIR%\\CTL.OCX", "File Type  :INF - ctl.inf", yes) +
             LogBlock(a2, "Dll Path   :Doesn't exist", "File Type  :INF - ctl.inf", "Unknown -- (null)") +
             LogBlock(a4 + "<0D><0A>", "Dll Path   :Doesn't exist", "File Type  :INF - ctl.inf", "Unknown -- (null)")},
        {"a control is found through the first class whose server names it",
         {{"Ctl.OCX", "MZ"}},
         {{a1, "InprocServer32", "%DIR%\\CTL.OCX"}, {b2, "InprocServer32", "%DIR%\\ctl.ocx"}},
         1,
         "11=" + a1 + "=%dir%\\ctl.ocx=Ctl.OCX=Test control\r\n",
         LogBlock(a1, "Dll Path   :%dir%\\ctl.ocx", "File Type  :DLL and OCX -- Ctl.OCX", yes)},
        {"the match is a backslash and the name anywhere in the server path",
         {{"c.dll", "MZ"}},
         {{c1, "InprocServer32", "%DIR%\\abc.dll"}, {c2, "InprocServer32", "D:\\Other\\C.DLL.bak"}},
         0,
         "01=" + c2 + "=d:\\other\\c.dll.bak=c.dll=\r\n",
         LogBlock(c2, "Dll Path   :d:\\other\\c.dll.bak", "File Type  :DLL and OCX -- c.dll", "Unknown -- (null)")},
        {"an executable is found through its local server, arguments and all",
         {{"Tool.exe", "MZ"}},
         {{d0, "InprocServer32", "%DIR%\\tool.exe"}, {d1, "LocalServer32", "\"%DIR%\\TOOL.EXE\" /automation"}},
         0,
         "01=" + d1 + "=\"%dir%\\tool.exe\" /automation=Tool.exe=\r\n",
         LogBlock(d1, "Exe Path   :\"%dir%\\tool.exe\" /automation", "File Type  :EXE -- Tool.exe",
                  "Unknown -- (null)")},
        {"a name with both .inf and .dll is read as an inf file",
         {{"setup.inf.dll", "clsid=" + e1 + "\r\n"}},
         {{e1, "InprocServer32", "%DIR%\\Setup.inf.dll"}},
         0,
         "00=" + e1 + "=%DIR%\\Setup.inf.dll=setup.inf.dll=\r\n",
         LogBlock(e1, "Dll Path   :%DIR%\\Setup.inf.dll", "File Type  :INF - setup.inf.dll", "Unknown -- (null)")},
        {"a name with a capital outside ASCII is matched in lower case",
         {{"Ctl\xC4.ocx", "MZ"}},
         {{b2, "InprocServer32", "%DIR%\\CTL\xC4.OCX"}},
         0,
         "01=" + b2 + "=%dir%\\ctl\xE4.ocx=Ctl\xC4.ocx=\r\n",
         LogBlock(b2, "Dll Path   :%dir%\\ctl\xE4.ocx", "File Type  :DLL and OCX -- Ctl\xC4.ocx", "Unknown -- (null)")},
        {"unregistered controls and other files give nothing",
         {{"lonely.ocx", "MZ"}, {"readme.txt", "clsid=" + a1 + "\r\n"}, {"empty.inf", ""}},
         {},
         0,
         "",
         ""},
    };
}

// E.g. the folder C:\W\Downloaded Program Files becomes c:\w\downloaded program files wherever
// %dir% stands.
std::string Expand(std::string text, const std::string& folder)
{
    std::string lower = folder;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(tolower(c)); });
    // Each search starts again from the beginning of the text after a replacement.
    for (size_t at; (at = text.find("%DIR%")) != std::string::npos;)
        text.replace(at, 5, folder);
    for (size_t at; (at = text.find("%dir%")) != std::string::npos;)
        text.replace(at, 5, lower);
    return text;
}

std::string CurrentDirectory()
{
    char path[MAX_PATH] = {0};
    // Gives an empty string if the call fails, since the buffer starts zeroed.
    GetCurrentDirectoryA(sizeof(path), path);
    return path;
}

class ActiveXScanner : public ::testing::Test
{
protected:
    // m_cache holds the machine's ActiveXCache value for the test and puts it back afterwards;
    // members are built in declaration order, so m_dir exists before m_folder takes its path.
    ActiveXScanner()
        : m_cache(HKEY_LOCAL_MACHINE, kInternetSettingsKey, {kActiveXCacheValue}),
          m_folder(m_dir.Path() + "\\" + kFolderName)
    {
        CreateDirectoryA(m_folder.c_str(), NULL);
        SetCacheFolder(m_folder);
    }

    static void SetCacheFolder(const std::string& folder)
    {
        // REG_SZ data is written with its terminating zero.
        testutil::SetRegValue(HKEY_LOCAL_MACHINE, kInternetSettingsKey, kActiveXCacheValue, REG_SZ, folder + '\0');
    }

    ScannerOutput Scan()
    {
        return RunScanner(ScanActiveX, "activex.tmp");
    }

    testutil::ScopedWorkDir m_dir;
    testutil::ScopedRegValues m_cache;
    std::string m_folder;
};

TEST_F(ActiveXScanner, ListsControlsOfTheDownloadFolder)
{
    // One rule flags kFlagged with the test description; it stays in force for every case of the
    // loop.
    testutil::ScopedReference reference({std::string("activex | ") + kFlagged + " | 1 | " + kTestDescription});
    ASSERT_TRUE(reference.Get() != NULL);
    for (const ActiveXCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        // Registrations are owned here and removed when each pass ends, so one case's classes
        // never reach the next.
        std::vector<std::unique_ptr<ScopedClass>> classes;
        for (const ClassRegistration& r : c.classes)
            classes.emplace_back(new ScopedClass(r.classId, r.serverKey, Expand(r.serverPath, m_folder)));
        for (const ControlFile& f : c.files)
            testutil::WriteFileBytes(m_folder + "\\" + f.name, f.content);
        CreateDirectoryA((m_folder + "\\sub.dll").c_str(), NULL);   // a folder whose name matches nothing registered

        ScannerOutput out = Scan();

        // In each case the count, the result and the log are compared after expanding the folder
        // markers.
        EXPECT_EQ(c.found, out.found);
        EXPECT_EQ(Expand(c.results, m_folder), out.result);
        EXPECT_EQ(Banner("All Installed ActiveX") + Expand(c.log, m_folder), out.log);
        // The scanner must leave the current directory at the work directory, where the scan
        // began.
        EXPECT_EQ(m_dir.Path(), CurrentDirectory());
        EXPECT_TRUE(out.resultExists);   // in the directory current when the scan began
        // Files are deleted so that the next case sees only its own; the sub.dll folder stays, and
        // creating it again in the next pass simply fails.
        for (const ControlFile& f : c.files)
            DeleteFileA((m_folder + "\\" + f.name).c_str());
    }
}

TEST_F(ActiveXScanner, EveryControlOfAFolderIsListedWhateverTheWalkOrder)
{
    const std::string first = "{E7D00051-0000-4000-8000-00000000D051}";
    const std::string second = "{E7D00052-0000-4000-8000-00000000D052}";
    ScopedClass one(first, "InprocServer32", m_folder + "\\one.ocx");
    ScopedClass two(second, "LocalServer32", m_folder + "\\two.exe");
    testutil::WriteFileBytes(m_folder + "\\one.ocx", "MZ");
    testutil::WriteFileBytes(m_folder + "\\two.exe", "MZ");
    // three.inf names the first class, so that class is reported both through the inf and through
    // its server file.
    testutil::WriteFileBytes(m_folder + "\\three.inf", "clsid=" + first + "\r\n");

    ScannerOutput out = Scan();

    std::string folder = Expand("%dir%", m_folder);
    std::vector<std::string> lines = systest::SplitLines(out.result);
    // Sorting the lines makes the check independent of the order in which the folder is walked.
    std::sort(lines.begin(), lines.end());
    // Through the inf, the server path appears as registered; through the server files, it appears
    // in lower case.
    EXPECT_EQ((std::vector<std::string>{"00=" + first + "=" + m_folder + "\\one.ocx=three.inf=",
                                        "01=" + first + "=" + folder + "\\one.ocx=one.ocx=",
                                        "01=" + second + "=" + folder + "\\two.exe=two.exe="}),
              lines);
}

// A class name too long for its 100-byte buffer is passed over; classes after it still match.
TEST_F(ActiveXScanner, OverlongClassNameDoesNotEndTheClassWalk)
{
    const std::string longName = "{E7D00060-" + std::string(110, 'A') + "}";
    const std::string later = "{E7D00061-0000-4000-8000-00000000D061}";
    // Both classes point at the same file, so late.dll can only be matched through the later class
    // once the long name has been passed over.
    ScopedClass overlong(longName, "InprocServer32", m_folder + "\\late.dll");
    ScopedClass match(later, "InprocServer32", m_folder + "\\late.dll");
    testutil::WriteFileBytes(m_folder + "\\late.dll", "MZ");

    ScannerOutput out = Scan();

    EXPECT_EQ("01=" + later + "=" + Expand("%dir%", m_folder) + "\\late.dll=late.dll=\r\n", out.result);
}

TEST_F(ActiveXScanner, InfHeldOpenByAnotherProgramIsSkipped)
{
    testutil::WriteFileBytes(m_folder + "\\held.inf", std::string("clsid=") + kFlagged + "\r\n");
    // Share mode 0 refuses other opens, so the scanner cannot read the inf while this handle is
    // held.
    HANDLE held = CreateFileA((m_folder + "\\held.inf").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);

    ScannerOutput out = Scan();
    // Closed only after the scan has finished.
    CloseHandle(held);

    // The locked inf gives neither a result line nor a log entry.
    EXPECT_EQ("", out.result);
    EXPECT_EQ(Banner("All Installed ActiveX"), out.log);
}

TEST_F(ActiveXScanner, WithoutAFolderOnlyTheBannerIsLogged)
{
    // A folder of the current directory's own controls must not be walked instead.
    testutil::WriteFileBytes("stray.inf", std::string("clsid=") + kFlagged + "\r\n");
    // Two ways to have no folder: the value removed altogether, or a value naming a path that does
    // not exist.
    const struct
    {
        const char* name;
        bool setValue;
        std::string folder;
    } cases[] = {
        {"no ActiveXCache value", false, ""},
        {"folder missing", true, m_dir.Path() + "\\missing"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Takes the value away for this case and puts the fixture's back afterwards.
        testutil::ScopedRegValues caseValue(HKEY_LOCAL_MACHINE, kInternetSettingsKey, {kActiveXCacheValue});
        // Only the second case writes a value, and that value names the missing folder.
        if (c.setValue)
            SetCacheFolder(c.folder);

        ScannerOutput out = Scan();

        EXPECT_EQ(0, out.found);
        // The result file is still written, just empty.
        EXPECT_TRUE(out.resultExists);
        EXPECT_EQ("", out.result);
        EXPECT_EQ(Banner("All Installed ActiveX"), out.log);
        // The current directory stays the work directory, where stray.inf lies unread.
        EXPECT_EQ(m_dir.Path(), CurrentDirectory());
    }
}
}
