// Submit Request through the real window: the Customizing Cleaner link, the request dialog, its
// checks and messages, the help and paste dialogs, "UserInfo.txt", and the log arriving at a
// real mail server.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "cleaner/user_info.h"
#include "res/resource.h"
#include "tests/gui_test_util.h"
#include "tests/submit_test_util.h"
#include "tests/testutil.h"

using guitest::Click;
using guitest::MainWindowTest;
using submittest::CDialogDriver;
using submittest::ScopedSmtpServer;

namespace
{
// Dialogs and boxes are matched by these exact captions and texts.
const char kRequestCaption[] = "Submit Customizing Request";
const char kHelpCaption[] = "What is SMTP Server";
const char kPasteCaption[] = "Send By Other Email Program";
const char kNeedNameAndEmail[] = "Please input your email address and name";
const char kBadServer[] = "Please input IP address of SMTP Server or Leave it blank";
const char kName[] = "Some One";
const char kEmail[] = "someone@example.org";

// Field order follows the dialog's five edit boxes and the line order of UserInfo.txt.
struct Fields
{
    std::string smtp;
    std::string account;
    std::string password;
    std::string name;
    std::string email;
};

// Captures by value because the step runs later, when the dialog appears. It overwrites every
// field, including any filled from UserInfo.txt, then presses the button.
CDialogDriver::Step FillAndPress(const Fields& fields, int button)
{
    return [fields, button](HWND dialog) {
        CDialogDriver::SetText(dialog, IDC_SUBMIT_SMTP, fields.smtp);
        CDialogDriver::SetText(dialog, IDC_SUBMIT_ACCOUNT, fields.account);
        CDialogDriver::SetText(dialog, IDC_SUBMIT_PASSWORD, fields.password);
        CDialogDriver::SetText(dialog, IDC_SUBMIT_NAME, fields.name);
        CDialogDriver::SetText(dialog, IDC_SUBMIT_EMAIL, fields.email);
        CDialogDriver::Press(dialog, button);
    };
}

CDialogDriver::Step PressOnly(int button)
{
    return [button](HWND dialog) { CDialogDriver::Press(dialog, button); };
}

CDialogDriver::Step CloseBox()
{
    // Ends a dialog without choosing OK or another button, so nothing is sent.
    return [](HWND dialog) { CDialogDriver::Close(dialog); };
}

// Expected UserInfo.txt for a test whose password is empty: one Key=value line per field, each
// ending in CR LF. A non-empty password is stored with a "DPAPI:" prefix instead.
std::string UserInfoText(const Fields& fields)
{
    return "SMTP=" + fields.smtp + "\r\nAccount=" + fields.account + "\r\nPassword=" + fields.password + "\r\nUserName=" +
           fields.name + "\r\nEmail=" + fields.email + "\r\n";
}

class SubmitDialogTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // If the base setup failed, the main window may not exist, so Nav() must not be used.
        if (HasFatalFailure())
            return;
        Nav().ToggleLayout();   // the Customizing Cleaner links are in the more-functions layout
    }

    CSkinLinkButton& SubmitLink() { return Nav().CleanerLinks().SubmitButton(); }

    // Points at the link (it lights up) and clicks it; returns when the command has ended.
    void PressSubmit()
    {
        // The mouse move comes first so the link is hovered as under a real pointer; tests then
        // check the hover was cleared once the command ended.
        SubmitLink().SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
        Click(SubmitLink().m_hWnd, 20, 10);
    }

    // The header the program puts before the log in the mailed text, using the fixed name and
    // address from FillAndPress.
    std::string Head() const { return std::string("User Name :") + kName + "\r\nEmail : " + kEmail + "\r\n"; }
};

std::vector<std::string> Captions(const std::vector<submittest::SeenDialog>& seen)
{
    std::vector<std::string> captions;
    for (const submittest::SeenDialog& dialog : seen)
        captions.push_back(dialog.caption);
    return captions;
}
}

TEST_F(SubmitDialogTest, WithoutALogOnlyTheErrorIsShown)
{
    CDialogDriver driver;
    driver.On(kRequestCaption, {CloseBox()});
    PressSubmit();
    std::vector<submittest::SeenDialog> seen = driver.Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("Error", seen[0].caption);
    // The fresh work folder has no overall.log, so only this error appears and the request dialog
    // never opens.
    EXPECT_EQ("Can't find log file,Please do Overall Sentrova first.", seen[0].text);
    EXPECT_FALSE(SubmitLink().IsHovered());
}

TEST_F(SubmitDialogTest, SendByThisProgramDeliversTheLogAndKeepsTheSettings)
{
    ScopedSmtpServer server("accept");
    ASSERT_TRUE(server.Started()) << server.StartFailure();
    std::string log = submittest::SampleLog();
    testutil::WriteFileBytes("overall.log", log);
    // Account and password stay empty, so the program sends without logging in.
    Fields fields = {server.Address(), "", "", kName, kEmail};
    CDialogDriver driver;
    driver.On(kRequestCaption, {FillAndPress(fields, IDOK)});

    PressSubmit();

    std::vector<submittest::SeenDialog> boxes = driver.Boxes();
    // Boxes() holds only message boxes; on failure, every dialog seen is printed.
    ASSERT_EQ(1u, boxes.size()) << "dialogs: " << testing::PrintToString(Captions(driver.Seen()));
    EXPECT_EQ("Success", boxes[0].caption);
    EXPECT_EQ("Submit Successfully!", boxes[0].text);
    ASSERT_TRUE(server.WaitForMessage());
    // The text the server decodes must be exactly the header followed by the log bytes.
    EXPECT_EQ(Head() + log, server.DecodedText());
    // The settings entered are written to UserInfo.txt after the send.
    EXPECT_EQ(UserInfoText(fields), testutil::ReadFileBytes("UserInfo.txt"));
    EXPECT_FALSE(SubmitLink().IsHovered());
    EXPECT_FALSE(driver.ClosedAStuckDialog());
}

TEST_F(SubmitDialogTest, ARefusalIsShownWithTheServersOwnReason)
{
    ScopedSmtpServer server("refuse-rcpt");
    ASSERT_TRUE(server.Started()) << server.StartFailure();
    testutil::WriteFileBytes("overall.log", "log\r\n");
    CDialogDriver driver;
    driver.On(kRequestCaption, {FillAndPress({server.Address(), "", "", kName, kEmail}, IDOK)});

    PressSubmit();

    std::vector<submittest::SeenDialog> boxes = driver.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Send Failed", boxes[0].caption);
    // The box shows the server's own refusal line after the program's prefix.
    EXPECT_EQ("SMTP Server refused the recipient :\r\n550 5.1.1 <support@sentrova.com>: Recipient address rejected: User unknown",
              boxes[0].text);
}

TEST_F(SubmitDialogTest, ALoginGoesEncryptedAndThePasswordIsStoredProtected)
{
    const char kPassword[] = "s3cret=pw";
    // Lets the program accept the test server's certificate when it switches to an encrypted
    // connection for the login.
    submittest::ScopedTrustedTestAuthority authority;
    ASSERT_TRUE(authority.Added());
    ScopedSmtpServer::Options options;
    options.user = "bob";
    options.password = kPassword;
    ScopedSmtpServer server("tls-auth", options);
    ASSERT_TRUE(server.Started()) << server.StartFailure();
    testutil::WriteFileBytes("overall.log", "log\r\n");
    CDialogDriver driver;
    // The "localhost" host name is used for the address, matching the name the test certificate is
    // presumably issued for.
    driver.On(kRequestCaption, {FillAndPress({server.Address("localhost"), "bob", kPassword, kName, kEmail}, IDOK)});

    PressSubmit();

    std::vector<submittest::SeenDialog> boxes = driver.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Success", boxes[0].caption) << boxes[0].text;
    ASSERT_TRUE(server.WaitForMessage());
    EXPECT_EQ("bob", server.Info()["auth_user"]);
    // The password must not appear in the unencrypted part of the conversation, so the login
    // happened after encryption began.
    EXPECT_EQ(std::string::npos, server.ClearWire().find(kPassword));

    std::string stored = testutil::ReadFileBytes("UserInfo.txt");
    EXPECT_EQ(std::string::npos, stored.find(kPassword)) << stored;
    // The stored password carries the "DPAPI:" prefix instead of clear text; ReadUserInfo must
    // turn it back into the original.
    EXPECT_NE(std::string::npos, stored.find("\r\nPassword=DPAPI:")) << stored;
    UserInfo info;
    ASSERT_EQ(USER_INFO_READ, ReadUserInfo(&info));
    EXPECT_STREQ(kPassword, info.password);
}

TEST_F(SubmitDialogTest, ABlankServerFieldSendsToTheDefaultServer)
{
    ScopedSmtpServer server("accept");
    ASSERT_TRUE(server.Started()) << server.StartFailure();
    // The registry value is used when the server field is blank; the scope object restores the
    // setting afterwards.
    testutil::ScopedRegString setting(HKEY_CURRENT_USER, "Software\\Sentrova\\Submit", "DefaultServer", server.Address());
    testutil::WriteFileBytes("overall.log", "log\r\n");
    CDialogDriver driver;
    driver.On(kRequestCaption, {FillAndPress({"", "", "", kName, kEmail}, IDOK)});

    PressSubmit();

    std::vector<submittest::SeenDialog> boxes = driver.Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Success", boxes[0].caption) << boxes[0].text;
    EXPECT_TRUE(server.WaitForMessage());
}

TEST_F(SubmitDialogTest, MissingNameOrAddressAndABadServerArePromptedAndNothingIsKept)
{
    struct Case
    {
        Fields fields;
        int button;
        const char* prompt;
    } cases[] = {
        {{"", "", "", kName, ""}, IDOK, kNeedNameAndEmail},
        {{"", "", "", kName, ""}, IDC_SUBMIT_OTHER_CLIENT, kNeedNameAndEmail},
        {{"", "", "", "", kEmail}, IDOK, kNeedNameAndEmail},
        {{"mail server!", "", "", kName, kEmail}, IDOK, kBadServer},
        {{"smtp.example.net:99999", "", "", kName, kEmail}, IDOK, kBadServer},
        {{"smtp_relay.example.net", "", "", kName, kEmail}, IDOK, kBadServer},
    };
    testutil::WriteFileBytes("overall.log", "log\r\n");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields.smtp + "/" + c.fields.name + "/" + c.fields.email);
        CDialogDriver driver;
        // The second step ends the request dialog left open after the prompt, so the driver need
        // not force it shut.
        driver.On(kRequestCaption, {FillAndPress(c.fields, c.button), CloseBox()});
        PressSubmit();
        std::vector<submittest::SeenDialog> boxes = driver.Boxes();
        ASSERT_EQ(1u, boxes.size()) << testing::PrintToString(Captions(driver.Seen()));
        EXPECT_EQ("Prompt", boxes[0].caption);
        EXPECT_EQ(c.prompt, boxes[0].text);
        // A prompt stops everything before the settings are written.
        EXPECT_FALSE(testutil::FileExists("UserInfo.txt"));
        EXPECT_FALSE(driver.ClosedAStuckDialog());
    }
}

TEST_F(SubmitDialogTest, SendByMyEmailClientShowsTheWholeLogSelected)
{
    std::string log = submittest::SampleLog();
    testutil::WriteFileBytes("overall.log", log);
    // The server is not used on this path, so its text is not checked.
    Fields fields = {"not a server!", "", "", kName, kEmail};
    std::string text;
    std::string destination;
    // An impossible start-after-end pair, so the check fails if EM_GETSEL never writes the values.
    DWORD selStart = 1;
    DWORD selEnd = 0;
    CDialogDriver driver;
    driver.On(kRequestCaption, {FillAndPress(fields, IDC_SUBMIT_OTHER_CLIENT)});
    driver.On(kPasteCaption, {[&](HWND dialog) {
                  text = CDialogDriver::Text(dialog, IDC_OTHER_MAIL_TEXT);
                  destination = CDialogDriver::Text(dialog, IDC_OTHER_MAIL_DESTINATION);
                  SendMessageA(GetDlgItem(dialog, IDC_OTHER_MAIL_TEXT), EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                               reinterpret_cast<LPARAM>(&selEnd));
                  CDialogDriver::Press(dialog, IDOK);
              }});

    PressSubmit();

    EXPECT_EQ((std::vector<std::string>{kRequestCaption, kPasteCaption}), Captions(driver.Seen()));
    // This header differs from the mailed one: it reads "User Email  :" with two blanks and no
    // space before the colon.
    EXPECT_EQ(std::string("User Name :") + kName + "\r\nUser Email  :" + kEmail + "\r\n" + log, text);
    EXPECT_EQ("Destination : support@sentrova.com", destination);
    EXPECT_EQ(0u, selStart);
    // A selection from 0 to the text's length means the whole log is selected, ready to copy.
    EXPECT_EQ(text.size(), selEnd);
    // The settings are saved on this path too, even with server text that would be refused when
    // sending.
    EXPECT_EQ(UserInfoText(fields), testutil::ReadFileBytes("UserInfo.txt"));
}

TEST_F(SubmitDialogTest, TheSmallButtonExplainsSmtpServers)
{
    testutil::WriteFileBytes("overall.log", "log\r\n");
    std::vector<std::string> texts;
    CDialogDriver driver;
    // The help button is pressed, then the request dialog is closed; nothing is sent, so no
    // UserInfo.txt is written.
    driver.On(kRequestCaption, {PressOnly(IDC_SUBMIT_SMTP_HELP), CloseBox()});
    driver.On(kHelpCaption, {[&](HWND dialog) {
                  texts = CDialogDriver::StaticTexts(dialog);
                  CDialogDriver::Press(dialog, IDOK);
              }});

    PressSubmit();

    EXPECT_EQ((std::vector<std::string>{kRequestCaption, kHelpCaption}), Captions(driver.Seen()));
    // Two static texts, split mid-sentence exactly as the dialog shows them.
    EXPECT_EQ((std::vector<std::string>{
                  "SMTP Server is a computer which provides email service. Usually you can know your SMTP Server from "
                  "your ISP, If your SMTP Server needs authentication, you also have to  type your account name and "
                  "password. Most SMTP Server",
                  "doesn't need authentication, So just leave account name and password blank."}),
              texts);
    EXPECT_FALSE(testutil::FileExists("UserInfo.txt"));
    EXPECT_FALSE(driver.ClosedAStuckDialog());
}

TEST_F(SubmitDialogTest, FieldsComeFromUserInfoAndAClearPasswordIsProtectedAtOnce)
{
    testutil::WriteFileBytes("overall.log", "log\r\n");
    // Keys are matched without regard to case. Unknown keys and lines without "=" are ignored. For
    // a key given twice, the later line wins ("Bob Old", then "Bob").
    testutil::WriteFileBytes("UserInfo.txt", "SMTP=10.1.2.3\r\nACCOUNT=bob\r\nPASSWORD=hunter2\r\nColour=blue\r\n"
                                             "USERNAME=Bob Old\r\nusername=Bob\r\nno equals sign\r\nEMAIL=bob@example.org\r\n");
    std::vector<std::string> shown;
    CDialogDriver driver;
    driver.On(kRequestCaption, {[&](HWND dialog) {
                  for (int id : {IDC_SUBMIT_SMTP, IDC_SUBMIT_ACCOUNT, IDC_SUBMIT_PASSWORD, IDC_SUBMIT_NAME, IDC_SUBMIT_EMAIL})
                      shown.push_back(CDialogDriver::Text(dialog, id));
                  CDialogDriver::Close(dialog);
              }});

    PressSubmit();

    EXPECT_EQ((std::vector<std::string>{"10.1.2.3", "bob", "hunter2", "Bob", "bob@example.org"}), shown);
    // Closed without a choice: nothing is sent or shown.
    EXPECT_EQ((std::vector<std::string>{kRequestCaption}), Captions(driver.Seen()));
    std::string stored = testutil::ReadFileBytes("UserInfo.txt");
    EXPECT_EQ(std::string::npos, stored.find("hunter2")) << stored;
    // Even when the dialog closes without a choice, the file is rewritten with the fixed key
    // spelling and the clear password replaced by its protected form.
    EXPECT_EQ(0u, stored.find("SMTP=10.1.2.3\r\nAccount=bob\r\nPassword=DPAPI:")) << stored;
    UserInfo info;
    ASSERT_EQ(USER_INFO_READ, ReadUserInfo(&info));
    EXPECT_STREQ("hunter2", info.password);
}
