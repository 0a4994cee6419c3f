// "UserInfo.txt": its five lines, how it is read, and the password kept protected.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "cleaner/user_info.h"
#include "base/textout.h"
#include "tests/testutil.h"

namespace
{
// Starts from ClearUserInfo so any field not copied here is in a known state. The user name ends
// in a byte above 0x7F, so the tests also see that such bytes pass through writing and reading
// unchanged.
UserInfo Filled(const char* password)
{
    UserInfo info;
    ClearUserInfo(&info);
    CopyText(info.smtp, sizeof(info.smtp), "smtp.example.net:587");
    CopyText(info.account, sizeof(info.account), "bob");
    CopyText(info.password, sizeof(info.password), password);
    CopyText(info.userName, sizeof(info.userName), "Bob \xe9");
    CopyText(info.email, sizeof(info.email), "bob@example.org");
    return info;
}
}

// Each of three passwords is written and read back in the same folder: one holding "=" and "!",
// one filling the field up to USER_FIELD_SIZE - 1 characters, and an empty one. Every pass
// rewrites the file, so it must always come out as exactly five lines in a fixed key order.
TEST(SubmitUserInfoTest, FiveLinesWithTheirKeysAndNoPasswordInClear)
{
    testutil::ScopedWorkDir dir;
    // Long enough to fill the field: the protected form must still fit its line.
    std::string longPassword(USER_FIELD_SIZE - 1, 'p');
    for (const std::string& password : {std::string("Pa55=w0rd!"), longPassword, std::string()})
    {
        ASSERT_TRUE(WriteUserInfo(Filled(password.c_str())));
        std::string text = testutil::ReadFileBytes(kUserInfoFileName);
        std::vector<std::string> lines = testutil::SplitLines(text);
        ASSERT_EQ(5u, lines.size()) << text;
        EXPECT_EQ("SMTP=smtp.example.net:587", lines[0]);
        EXPECT_EQ("Account=bob", lines[1]);
        EXPECT_EQ(0u, lines[2].find("Password="));
        EXPECT_EQ("UserName=Bob \xe9", lines[3]);
        EXPECT_EQ("Email=bob@example.org", lines[4]);
        // An empty password is written as a bare key, without the "DPAPI:" prefix, and still reads
        // back as empty.
        if (password.empty())
            EXPECT_EQ("Password=", lines[2]);
        else
        {
            EXPECT_EQ(0u, lines[2].find("Password=DPAPI:"));
            // The whole file text is searched, not just the password line, so the clear password
            // must appear nowhere.
            EXPECT_EQ(std::string::npos, text.find(password));
        }

        UserInfo read;
        // The file now holds the protected form, so reading must give USER_INFO_READ and not
        // USER_INFO_PLAIN_PASSWORD, and the password must come back byte for byte.
        ASSERT_EQ(USER_INFO_READ, ReadUserInfo(&read));
        EXPECT_STREQ(password.c_str(), read.password);
        EXPECT_STREQ("smtp.example.net:587", read.smtp);
        EXPECT_STREQ("Bob \xe9", read.userName);
    }
}

TEST(SubmitUserInfoTest, ReadingFollowsTheFileRules)
{
    testutil::ScopedWorkDir dir;
    struct Case
    {
        const char* name;
        const char* file;
        UserInfoRead result;
        const char* smtp;
        const char* account;
        const char* password;
        const char* userName;
        const char* email;
    } cases[] = {
        {"missing file", NULL, USER_INFO_MISSING, "", "", "", "", ""},
        {"keys in any case, others ignored, later lines win",
         "sMtP=1.2.3.4\r\nColour=blue\r\nACCOUNT=acc\r\nUserName=Old\r\nUSERNAME=New\r\nEmail=a@b.c\r\n", USER_INFO_READ,
         "1.2.3.4", "acc", "", "New", "a@b.c"},
        // The last line is as long as the one before it, whose line feed must not count for it.
        {"lines without \"=\" or without a line end are ignored",
         "just text\r\nUserName=Kept\r\nEmail=cut offX", USER_INFO_READ, "", "", "", "Kept", ""},
        {"the value runs to the line end and may hold \"=\"", "SMTP=a=b\r\nEmail= x@y.z \r\n", USER_INFO_READ, "a=b", "", "",
         "", " x@y.z "},
        {"a clear password of an older file is read and asks to be written again", "Password=hunter2\r\n",
         USER_INFO_PLAIN_PASSWORD, "", "", "hunter2", "", ""},
        {"a damaged protected password reads as empty", "Password=DPAPI:AAAA\r\nUserName=U\r\n", USER_INFO_READ, "", "", "",
         "U", ""},
        {"a protected password that is not Base64 reads as empty", "Password=DPAPI:*not*\r\n", USER_INFO_READ, "", "", "",
         "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file is removed first so every case starts with no file; the "missing file" case
        // depends on this.
        DeleteFileA(kUserInfoFileName);
        if (c.file)
            testutil::WriteFileBytes(kUserInfoFileName, c.file);
        UserInfo info;
        // The struct is filled with 'x' and no terminators. The empty expectations then show that
        // ReadUserInfo sets every field itself, even for keys the file lacks and for a missing
        // file.
        memset(&info, 'x', sizeof(info));
        EXPECT_EQ(c.result, ReadUserInfo(&info));
        EXPECT_STREQ(c.smtp, info.smtp);
        EXPECT_STREQ(c.account, info.account);
        EXPECT_STREQ(c.password, info.password);
        EXPECT_STREQ(c.userName, info.userName);
        EXPECT_STREQ(c.email, info.email);
    }
}

TEST(SubmitUserInfoTest, AFileHeldOpenIsLeftAloneWithoutAWord)
{
    testutil::ScopedWorkDir dir;
    testutil::WriteFileBytes(kUserInfoFileName, "Email=old@example.org\r\n");
    // A share mode of 0 keeps the file open with no sharing. WriteUserInfo must then report
    // failure and leave the old bytes exactly as they were.
    HANDLE held = CreateFileA(kUserInfoFileName, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(WriteUserInfo(Filled("pw")));
    CloseHandle(held);
    EXPECT_EQ("Email=old@example.org\r\n", testutil::ReadFileBytes(kUserInfoFileName));
}
