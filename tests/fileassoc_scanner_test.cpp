#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scan/fileassoc_scanner.h"
#include "tests/ext_testutil.h"
#include "tests/sys_children.h"
#include "tests/testutil.h"

namespace
{
using exttest::Banner;
using exttest::ScopedRegKey;
using testutil::RunScanner;
using testutil::ScannerOutput;

const char kNoneFound[] = "No malicious file association found!\r\n";

// A file type class with an open command; command NULL: the command key has no default value.
struct TestType
{
    std::string name;
    const char* command;
};

class FileAssocScanner : public ::testing::Test
{
protected:
    void AddType(const std::string& name, const char* command)
    {
        m_keys.emplace_back(new ScopedRegKey(HKEY_CLASSES_ROOT, name + "\\Shell\\open\\command"));
        if (command)
            m_keys.back()->SetString(NULL, command);
    }

    // The lines of the result file for the test's own classes (they start with "exttest").
    static std::string OwnLines(const std::string& results)
    {
        std::string own;
        for (const std::string& line : systest::SplitLines(results))
        {
            if (line.size() > 2 && (line.compare(2, 7, "exttest") == 0 || line.compare(2, 7, "ExtTest") == 0))
                own += line + "\r\n";
        }
        return own;
    }

    static std::string Block(const std::string& type, const std::string& command)
    {
        return "File Type   :" + type + "\r\n" + "Open Method :" + command + "\r\n" + "Malicious   :Yes\r\n\r\n";
    }

    testutil::ScopedWorkDir m_dir;
    std::vector<std::unique_ptr<ScopedRegKey>> m_keys;
};

TEST_F(FileAssocScanner, RecordsEveryTypeEndingInFileAndLogsHijackedOnes)
{
    testutil::ScopedReference reference({"fileassoc | exttesthijackfile=\"%1\" %* | 1 | Test hijack"});
    ASSERT_TRUE(reference.Get() != NULL);
    AddType("exttestaafile", "notepad.exe %1");
    AddType("ExtTestCapsFile", "wordpad.exe \"%1\"");          // "File" with a capital F
    AddType("exttestemptyfile", NULL);                          // command key without a value
    AddType("exttesthijackfile", "C:\\evil\\run.exe \"%1\" %*");
    AddType(".exttest", "C:\\ext\\ignored.exe");                // an extension key
    AddType("exttestfiles", "C:\\ext\\ignored.exe");
    ScopedRegKey noCommand(HKEY_CLASSES_ROOT, "exttestnocmdfile");   // no open command: not recorded

    ScannerOutput out = RunScanner(ScanFileAssociations, "fa.tmp");

    EXPECT_EQ(0, out.found);   // the count is always 0, hijacks included
    EXPECT_EQ("0=exttestaafile=notepad.exe %1\r\n"
              "0=ExtTestCapsFile=wordpad.exe \"%1\"\r\n"
              "0=exttestemptyfile=\r\n"
              "1=exttesthijackfile=C:\\evil\\run.exe \"%1\" %*\r\n",
              OwnLines(out.result));
    std::vector<std::string> lines = systest::SplitLines(out.result);
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "0=exefile=\"%1\" %*"));
    EXPECT_EQ(std::string::npos, out.result.find("=.exttest="));
    EXPECT_NE(std::string::npos, out.log.find(Block("exttesthijackfile", "C:\\evil\\run.exe \"%1\" %*")));
    EXPECT_EQ(std::string::npos, out.log.find(kNoneFound));
    EXPECT_EQ(0u, out.log.find(Banner("All File Associations")));
}

// With nothing judged malicious the log holds the banner and the closing sentence only. The
// prefix's own types (exefile, txtfile, ...) carry their standard commands.
TEST_F(FileAssocScanner, NothingMaliciousGivesTheClosingSentence)
{
    testutil::ScopedReference reference({"fileassoc | exttestaafile=notepad.exe %1 | 1 | Test hijack"});
    ASSERT_TRUE(reference.Get() != NULL);
    AddType("exttestaafile", "notepad.exe %1");

    ScannerOutput out = RunScanner(ScanFileAssociations, "fa.tmp");

    EXPECT_EQ(Banner("All File Associations") + kNoneFound, out.log);
    EXPECT_EQ("0=exttestaafile=notepad.exe %1\r\n", OwnLines(out.result));
}

// A class name too long for the 100-byte buffer is passed over; the classes after it are still
// examined.
TEST_F(FileAssocScanner, OverlongClassNameDoesNotEndTheWalk)
{
    AddType("exttesta" + std::string(100, 'a') + "file", "long.exe");
    AddType("exttestbfile", "after.exe");

    ScannerOutput out = RunScanner(ScanFileAssociations, "fa.tmp");

    EXPECT_EQ("0=exttestbfile=after.exe\r\n", OwnLines(out.result));
}
}
