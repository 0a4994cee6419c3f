// SubmitLogBySmtp against real mail servers on 127.0.0.1: what arrives, what every refusal
// says, and what happens to the account name and password.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "app/scanner.h"
#include "base/handles.h"
#include "cleaner/installation_id.h"
#include "cleaner/mime_text.h"
#include "cleaner/net_stream.h"
#include "cleaner/smtp_client.h"
#include "fw/winapp.h"
#include "scan/autorun_scanner.h"
#include "scan/searchhook_scanner.h"
#include "scan/urlprefix_scanner.h"
#include "tests/submit_test_util.h"
#include "tests/testutil.h"

using submittest::ScopedSmtpServer;
using submittest::ScopedTrustedTestAuthority;

namespace
{
// Sender address passed to every send; the accept tests expect it unchanged as the envelope sender
// and in the From header of the raw message.
const char kEmail[] = "someone@example.org";
// The name ends with a byte outside ASCII, so the head text, its charset and its quoted-printable
// encoding must carry that byte through unchanged.
const char kName[] = "Some One \xe9";
// Account name and password that the login server is started with; the login tests also search the
// clear wire log for the password in raw and base64 form.
const char kUser[] = "bob";
const char kPassword[] = "Pa55=w0rd!";
// Short connect and reply limits in milliseconds, read back as connectMs and replyMs, so every
// refusal row can be held to one wait plus slack.
const SmtpTimeouts kQuick = {5000, 2000};

// Fixture for the sending tests: each test runs in its own scratch work directory, sends through
// Send, and every send is checked for writes past the error buffer.
class SubmitSmtpTest : public testing::Test
{
protected:
    // Winsock must be ready before SubmitLogBySmtp or UnusedPort opens a socket; if it fails the
    // test stops here, before any server is started.
    void SetUp() override { ASSERT_TRUE(AfxSocketInit()); }

    // Writes the log, sends it and returns the result; the error text goes to m_error.
    int Send(const std::string& server, const std::string& log, const char* account = "", const char* password = "",
             const SmtpTimeouts& timeouts = kQuick)
    {
        // SubmitLogBySmtp reads the log from a file handle, so each send first rewrites
        // overall.log in the work directory with the exact bytes wanted.
        testutil::WriteFileBytes("overall.log", log);
        // Opened read-only with no sharing; the CHandle closes it when Send returns, so the next
        // Send can rewrite the file.
        CHandle file(CreateFileA("overall.log", GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
        // Cleared on every call so that a refusal text left by an earlier send in the same test
        // cannot pass a later comparison.
        memset(m_error, 0, sizeof(m_error));
        // A guard after the error buffer: nothing may be written past its 256 bytes.
        memset(m_guard, 0x5A, sizeof(m_guard));
        // The tests treat 1 as sent and 0 as refused; on refusal the reason is written into
        // m_error, which holds SUBMIT_ERROR_SIZE bytes.
        int result = SubmitLogBySmtp(m_error, file, kEmail, kName, server.c_str(), account, password, timeouts);
        // m_guard is declared right after m_error, so a write past the end of the error buffer
        // would change these bytes away from 0x5A.
        for (unsigned char c : m_guard)
            EXPECT_EQ(0x5A, c);
        return result;
    }

    // The plain text the receiver must decode ahead of the log: the name line, then the email
    // line, each ending in CR LF, with no blank after the first colon.
    std::string Head() const { return std::string("User Name :") + kName + "\r\nEmail : " + kEmail + "\r\n"; }

    // Per-test scratch directory that holds overall.log and the other files a test writes.
    testutil::ScopedWorkDir m_dir;
    char m_error[SUBMIT_ERROR_SIZE];
    unsigned char m_guard[16];
};

// Builds the local date with the same formatter the mailer uses for its Date header, so the raw
// header block can be compared exactly.
std::string Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[32];
    FormatSubmitDate(now, date, sizeof(date));
    return date;
}

// Charset the text part must declare, worked out from the system ANSI code page by the same helper
// the sender uses, so the test holds on any locale.
std::string ExpectedCharset()
{
    char charset[32];
    CharsetForCodePage(GetACP(), charset, sizeof(charset));
    return charset;
}
}

// Follows the whole path: the server decodes the log byte for byte, and the test checks the
// envelope, the MIME structure, the installation header, the exact raw header block and the
// closing delimiter.
TEST_F(SubmitSmtpTest, LogArrivesByteForByteWithTheMessageAsBuilt)
{
    ScopedSmtpServer server("accept");
    ASSERT_TRUE(server.Started()) << server.StartFailure();
    std::string log = submittest::SampleLog();

    ASSERT_EQ(1, Send(server.Address(), log)) << m_error;
    ASSERT_TRUE(server.WaitForMessage());

    // DecodedText is the server's decoding of the single text part, so head plus log must survive
    // quoted-printable encoding and SMTP transfer exactly.
    EXPECT_EQ(Head() + log, server.DecodedText());
    std::map<std::string, std::string> info = server.Info();
    EXPECT_EQ(kEmail, info["mail_from"]);
    EXPECT_EQ("support@sentrova.com", info["rcpt_to"]);
    EXPECT_EQ("multipart/mixed", info["content_type"]);
    EXPECT_EQ("#BOUNDARY#", info["boundary"]);
    EXPECT_EQ("1", info["parts"]);
    EXPECT_EQ("text/plain", info["part_type"]);
    EXPECT_EQ(ExpectedCharset(), info["part_charset"]);
    EXPECT_EQ("quoted-printable", info["part_encoding"]);
    // No parser defects, and no encoded line longer than 76 characters, which is the
    // quoted-printable line limit.
    EXPECT_EQ("0", info["defects"]);
    EXPECT_LE(atoi(info["max_line"].c_str()), 76);

    // Zero-filled so the expected header value is always a terminated string.
    char installation[INSTALLATION_ID_SIZE] = {0};
    ASSERT_TRUE(GetInstallationId(installation, sizeof(installation)));
    EXPECT_EQ(installation, info["header_x-sentrova-installation"]);

    std::string message = server.Message();
    // Header names and their case must match exactly; after Content-type come the blank line and
    // one more CR LF, so the preamble is empty and the first delimiter follows at once.
    std::string headers = std::string("FROM: ") + kEmail + "\r\nTO: support@sentrova.com\r\nSUBJECT: Submit Sentrova Log\r\nDate: " +
                          Today() + "\r\nX-Mailer: mailer\r\nX-Sentrova-Installation: " + installation +
                          "\r\nMIME-Version: 1.0\r\n"
                          "Content-type: multipart/mixed; boundary=\"#BOUNDARY#\"\r\n\r\n\r\n--#BOUNDARY#\r\n"
                          "Content-Type: text/plain; charset=" + ExpectedCharset() + "\r\n"
                          "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    EXPECT_EQ(headers, message.substr(0, headers.size()));
    // The message must end with the close delimiter, which is 18 characters long, the length the
    // empty-log test relies on.
    const std::string close = "\r\n--#BOUNDARY#--\r\n";
    // Keeps substr from starting before the start of a message shorter than the delimiter.
    ASSERT_GE(message.size(), close.size());
    EXPECT_EQ(close, message.substr(message.size() - close.size()));
}

// With a zero-byte log the decoded text is only the head, and the multipart body is still closed
// properly.
TEST_F(SubmitSmtpTest, EmptyLogStillSendsTheHeadAndTheCloseDelimiter)
{
    ScopedSmtpServer server("accept");
    ASSERT_TRUE(server.Started()) << server.StartFailure();
    ASSERT_EQ(1, Send(server.Address(), "")) << m_error;
    ASSERT_TRUE(server.WaitForMessage());
    EXPECT_EQ(Head(), server.DecodedText());
    std::string message = server.Message();
    EXPECT_NE(std::string::npos, message.find("SUBJECT: Submit Sentrova Log\r\n"));
    // 18 is the length of the close delimiter with a CR LF on each side: 2 + 2 + 10 + 2 + 2.
    EXPECT_EQ("\r\n--#BOUNDARY#--\r\n", message.substr(message.size() - 18));
}

// The strict server writes an early_talker entry into info.txt when a client sends a command
// before the reply to the previous one; its absence shows the client waits for each reply.
TEST_F(SubmitSmtpTest, AServerWithoutPipeliningSeesNoCommandBeforeItsReply)
{
    // The server pauses before every reply and refuses a client that has already sent more.
    ScopedSmtpServer server("strict");
    ASSERT_TRUE(server.Started()) << server.StartFailure();
    ASSERT_EQ(1, Send(server.Address(), submittest::SampleLog())) << m_error;
    ASSERT_TRUE(server.WaitForMessage());
    EXPECT_EQ(0u, server.Info().count("early_talker"));
    EXPECT_EQ(Head() + submittest::SampleLog(), server.DecodedText());
}

// Address("localhost") gives localhost:port, so the client must resolve a host name instead of
// only parsing a dotted address.
TEST_F(SubmitSmtpTest, AHostNameIsResolved)
{
    ScopedSmtpServer server("accept");
    ASSERT_TRUE(server.Started()) << server.StartFailure();
    ASSERT_EQ(1, Send(server.Address("localhost"), "log\r\n")) << m_error;
    EXPECT_TRUE(server.WaitForMessage());
}

// One row for each way a server or the network can stop the submission, with the exact text
// expected in m_error.
struct RefusalCase
{
    const char* name;
    const char* mode;        // NULL: nothing listens
    const char* error;       // the whole error text
    int logBytes;            // the log's size
};

// Lets gtest print a row by its name instead of dumping raw bytes when an assertion fails.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Reuses the sending fixture, so the error-buffer guard checks run in every refusal row too.
class SubmitRefusalTest : public SubmitSmtpTest, public testing::WithParamInterface<RefusalCase>
{
};

// Each refusal must return 0, give the exact reason, end within one connect wait plus one reply
// wait plus slack, and leave no message delivered.
TEST_P(SubmitRefusalTest, FailsWithTheReasonInBoundedTime)
{
    const RefusalCase& c = GetParam();
    std::unique_ptr<ScopedSmtpServer> server;
    // Target for a row without a mode: a port that was just bound and released, so nothing is
    // expected to listen there.
    std::string address = "127.0.0.1:" + std::to_string(submittest::UnusedPort());
    if (c.mode)
    {
        server.reset(new ScopedSmtpServer(c.mode));
        ASSERT_TRUE(server->Started()) << server->StartFailure();
        address = server->Address();
    }
    DWORD start = GetTickCount();
    // The log is logBytes copies of 'L'; the close-mid row sends two million bytes so the server
    // can hang up while the client is still writing.
    EXPECT_EQ(0, Send(address, std::string(static_cast<size_t>(c.logBytes), 'L')));
    // Unsigned subtraction gives the right elapsed time even across a GetTickCount wraparound.
    DWORD elapsed = GetTickCount() - start;
    EXPECT_STREQ(c.error, m_error);
    // One wait at most, with room for the machine being busy.
    EXPECT_LT(elapsed, kQuick.connectMs + kQuick.replyMs + 3000u);
    if (server)
    {
        // With a zero timeout WaitForFile still sleeps once for 20 ms before it gives up, because
        // it compares the elapsed time with a strict greater-than.
        EXPECT_FALSE(server->WaitForMessage(0)) << "a refused message arrived";
    }
}

// AuthenticationWanted sends no account, so a server that wants AUTH refuses at the sender step.
// Each mode string goes to the Python server's --mode unchanged.
const RefusalCase kRefusals[] = {
    {"NothingListens", NULL, "Can't connect to SMTP Server", 100},
    {"GreetingRefused", "busy", "SMTP Server refused the connection :\r\n554 5.3.2 Too busy, try again later", 100},
    {"SenderRefused", "refuse-mail", "SMTP Server refused the sender :\r\n553 5.7.1 Sender address rejected: not allowed here", 100},
    {"RecipientRefused", "refuse-rcpt",
     "SMTP Server refused the recipient :\r\n550 5.1.1 <support@sentrova.com>: Recipient address rejected: User unknown", 100},
    {"MessageRefused", "refuse-data", "SMTP Server refused the message :\r\n554 5.7.1 Message rejected as spam", 100},
    {"AuthenticationWanted", "auth-plain", "SMTP Server refused the sender :\r\n530 5.7.0 Authentication required", 100},
    {"NeverAnswers", "silent", "SMTP Server did not answer in time", 100},
    {"ClosesMidMessage", "close-mid", "SMTP Server closed the connection", 2000000},
};

// The name generator uses each row's name as the test name suffix, so every name must be unique
// and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Servers, SubmitRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// One login row: server mode, the certificate the server presents, the host the client dials, the
// password typed, the expected error (NULL when the send must succeed) and extra server arguments.
struct LoginCase
{
    const char* name;
    const char* mode;
    const char* cert;
    const char* host;
    const char* password;
    const char* error;       // NULL: sent
    const char* serverOptions;
};

void PrintTo(const LoginCase& c, std::ostream* out)
{
    *out << c.name;
}

class SubmitLoginTest : public SubmitSmtpTest, public testing::WithParamInterface<LoginCase>
{
};

// Every row, whether it succeeds or is refused, ends with a check that the clear wire log holds
// neither the password, nor its base64, nor the base64 AUTH PLAIN response, nor the word AUTH.
TEST_P(SubmitLoginTest, PasswordGoesOnlyInsideAVerifiedEncryption)
{
    const LoginCase& c = GetParam();
    // Adds the test CA to the current user's Root store for this test only, so the server
    // certificate verifies while the self-signed one still fails.
    ScopedTrustedTestAuthority authority;
    ASSERT_TRUE(authority.Added());
    ScopedSmtpServer::Options options;
    options.cert = c.cert;
    options.user = kUser;
    options.password = kPassword;
    // Passed on as extra command-line arguments to the server script, for example to leave PLAIN
    // out of the offered mechanisms.
    options.extraArguments = c.serverOptions;
    ScopedSmtpServer server(c.mode, options);
    ASSERT_TRUE(server.Started()) << server.StartFailure();

    int result = Send(server.Address(c.host), "the log\r\n", kUser, c.password);
    if (c.error)
    {
        EXPECT_EQ(0, result);
        EXPECT_STREQ(c.error, m_error);
    }
    else
    {
        ASSERT_EQ(1, result) << m_error;
        ASSERT_TRUE(server.WaitForMessage());
        std::map<std::string, std::string> info = server.Info();
        EXPECT_EQ(kUser, info["auth_user"]);
        // When the server leaves out PLAIN the client must fall back to LOGIN; in every other
        // success row PLAIN is expected.
        EXPECT_EQ(strstr(c.serverOptions, "PLAIN") ? "LOGIN" : "PLAIN", info["auth_mechanism"]);
        // auth_tls of 1 means the server saw the AUTH exchange inside TLS.
        EXPECT_EQ("1", info["auth_tls"]);
        EXPECT_EQ(Head() + "the log\r\n", server.DecodedText());
    }
    // Nothing that gives the password away crossed the wire unencrypted.
    std::string wire = server.ClearWire();
    // An AUTH PLAIN response is NUL, user, NUL, password; its base64 is what a clear-text PLAIN
    // login would have put on the wire.
    std::string plain = std::string("\0", 1) + kUser + std::string("\0", 1) + c.password;
    // For the longest row, 21 input bytes become 28 base64 characters, well within 128; the
    // password alone needs even less than 64.
    char encodedPlain[128];
    char encodedPassword[64];
    Base64Encode(reinterpret_cast<const BYTE*>(plain.data()), static_cast<int>(plain.size()), encodedPlain, sizeof(encodedPlain));
    Base64Encode(reinterpret_cast<const BYTE*>(c.password), static_cast<int>(strlen(c.password)), encodedPassword,
                 sizeof(encodedPassword));
    EXPECT_EQ(std::string::npos, wire.find(c.password));
    EXPECT_EQ(std::string::npos, wire.find(encodedPlain));
    EXPECT_EQ(std::string::npos, wire.find(encodedPassword));
    // Not even the AUTH command may appear in clear text, so the client must switch to TLS before
    // it starts any authentication.
    EXPECT_EQ(std::string::npos, wire.find("AUTH"));
}

// The last row's server offers no TLS at all; the client must refuse to send the account name and
// password rather than fall back to clear text.
const LoginCase kLogins[] = {
    {"VerifiedServerAndRightPassword", "tls-auth", "server", "localhost", kPassword, NULL, ""},
    {"ServerAskingForAClientCertificate", "tls-auth", "server", "localhost", kPassword, NULL, "--ask-client-cert"},
    {"ServerOfferingOnlyLogin", "tls-auth", "server", "localhost", kPassword, NULL, "--exclude-auth PLAIN"},
    {"WrongPassword", "tls-auth", "server", "localhost", "not-the-password",
     "SMTP Server refused the account name or password :\r\n535 5.7.8 Authentication credentials invalid", ""},
    {"CertificateOfNoTrustedAuthority", "tls-auth", "selfsigned", "localhost", kPassword,
     "The certificate of SMTP Server is not trusted", ""},
    {"CertificateForAnotherName", "tls-auth", "wrongname", "localhost", kPassword,
     "The certificate of SMTP Server is not issued for localhost", ""},
    {"CertificateNotNamingTheAddressTyped", "tls-auth", "server", "127.0.0.1", kPassword,
     "The certificate of SMTP Server is not issued for 127.0.0.1", ""},
    {"ServerWithoutEncryption", "auth-plain", "server", "127.0.0.1", kPassword,
     "SMTP Server offers no encrypted connection, so your account name and password were not sent. "
     "Leave them blank if your SMTP Server doesn't need authentication.", ""},
};

INSTANTIATE_TEST_SUITE_P(Servers, SubmitLoginTest, testing::ValuesIn(kLogins),
                         [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// A host name with an optional ':port': port 25 when none is given, 1 to 65535 accepted, and an
// empty host or port, trailing junk, blanks, underscores and line breaks refused.
TEST(SubmitServerTextTest, HostAndOptionalPort)
{
    struct Case
    {
        const char* text;
        BOOL accepted;
        const char* host;
        unsigned short port;
    } cases[] = {
        {"192.168.0.1", TRUE, "192.168.0.1", 25},
        {"smtp.example.net", TRUE, "smtp.example.net", 25},
        {"smtp-2.example.net:587", TRUE, "smtp-2.example.net", 587},
        {"10.0.0.1:65535", TRUE, "10.0.0.1", 65535},
        {"", FALSE, "", 0},
        {":25", FALSE, "", 0},
        {"host:", FALSE, "", 0},
        {"host:0", FALSE, "", 0},
        {"host:65536", FALSE, "", 0},
        {"host:25x", FALSE, "", 0},
        {"mail server", FALSE, "", 0},
        {"under_score.net", FALSE, "", 0},
        {"host\r\nRCPT TO:<x@y>", FALSE, "", 0},
    };
    for (const Case& c : cases)
    {
        // Large enough for every accepted host here; host and port are compared only when the text
        // is accepted.
        char host[64];
        unsigned short port = 0;
        EXPECT_EQ(c.accepted, ParseServerText(c.text, host, sizeof(host), &port)) << c.text;
        if (c.accepted)
        {
            EXPECT_STREQ(c.host, host) << c.text;
            EXPECT_EQ(c.port, port) << c.text;
        }
    }
}

// Year, month and day joined by dashes with no zero padding, so month 3 prints as 3 and not 03.
TEST(SubmitDateTest, PlainNumbersWithoutLeadingZeros)
{
    SYSTEMTIME day = {};
    day.wYear = 2006;
    day.wMonth = 3;
    day.wDay = 5;
    char text[32];
    FormatSubmitDate(day, text, sizeof(text));
    EXPECT_STREQ("2006-3-5", text);
}

// Each address holds a line break, a blank or angle brackets, or is empty. Because nothing listens
// on the port, only a check made before connecting can give this exact text.
TEST_F(SubmitSmtpTest, AnAddressThatCouldAddCommandsIsRefusedBeforeConnecting)
{
    testutil::WriteFileBytes("overall.log", "log\r\n");
    CHandle file(CreateFileA("overall.log", GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    const char* addresses[] = {"a@b.c\r\nRCPT TO:<x@y.z>", "a b@c.d", "<a@b.c>", ""};
    for (const char* address : addresses)
    {
        memset(m_error, 0, sizeof(m_error));
        // Nothing listens there: a refusal other than the address check would say it cannot connect.
        std::string server = "127.0.0.1:" + std::to_string(submittest::UnusedPort());
        EXPECT_EQ(0, SubmitLogBySmtp(m_error, file, address, kName, server.c_str(), "", "", kQuick));
        EXPECT_STREQ("Your email address can't contain blanks, control characters or angle brackets", m_error);
    }
}

namespace
{
// Collects what the encoder writes.
class CollectingSink : public IQpSink
{
public:
    // Appends exactly length bytes, so embedded zeros and CR LF pairs stay in the collected text.
    void Put(const char* text, int length) override { m_text.append(text, static_cast<size_t>(length)); }
    std::string m_text;
};

// Runs the encoder on its own: one Write with the whole input, then Finish, and returns the raw
// quoted-printable output the sink collected.
std::string QpEncode(const std::string& input)
{
    CollectingSink sink;
    CQpEncoder encoder(&sink);
    encoder.Write(input.data(), static_cast<int>(input.size()));
    encoder.Finish();
    return sink.m_text;
}

// Logs whose lines could read as the part's boundary, or as any boundary: each arrives whole, as
// the one text part, with every output line starting otherwise than with "-".
struct BoundaryLogCase
{
    const char* name;
    std::string log;
};

// In the third row, 75 'a's push the following dashes past the 76-column limit, so a soft line
// break could put a '-' first on the next line.
const BoundaryLogCase kBoundaryLogs[] = {
    {"the part's boundary and its closing delimiter as lines of their own",
     "Value         :c:\\sv\\boundary.exe\r\n--#BOUNDARY#\r\ntext\r\n--#BOUNDARY#--\r\nSuspicious    :No\r\n\r\n"},
    {"a boundary line at the very start and at the very end", "--#BOUNDARY#\r\nmiddle\r\n--#BOUNDARY#--"},
    {"a dash that a soft line break brings to the start of a line",
     std::string(75, 'a') + "--#BOUNDARY#--" + std::string(70, 'b') + "-\r\n-\r\n"},
    {"another boundary and a lone dash line", "--other\r\n-\r\n- item\r\n"},
};
}

// First walks the encoder's output line by line, because a line that starts with '--' and the
// boundary would end the part early; then sends each log and checks it arrives whole as one part.
TEST_F(SubmitSmtpTest, NoLineOfTheLogCanEndTheTextPart)
{
    for (const BoundaryLogCase& c : kBoundaryLogs)
    {
        SCOPED_TRACE(c.name);
        std::string encoded = QpEncode(c.log);
        // start moves to just past each CR LF; a last line without CR LF is still checked before
        // the loop stops.
        for (size_t start = 0; start < encoded.size();)
        {
            EXPECT_NE('-', encoded[start]) << "an encoded line starts with a dash: " << encoded.substr(start, 20);
            size_t lineEnd = encoded.find("\r\n", start);
            if (lineEnd == std::string::npos)
                break;
            start = lineEnd + 2;
        }

        ScopedSmtpServer server("accept");
        ASSERT_TRUE(server.Started()) << server.StartFailure();
        ASSERT_EQ(1, Send(server.Address(), c.log)) << m_error;
        ASSERT_TRUE(server.WaitForMessage());
        EXPECT_EQ(Head() + c.log, server.DecodedText());
        std::map<std::string, std::string> info = server.Info();
        EXPECT_EQ("1", info["parts"]);
        EXPECT_EQ("0", info["defects"]);
        EXPECT_LE(atoi(info["max_line"].c_str()), 76);
    }
}

namespace
{
// Registry keys the scanners read; the rows plant hostile values under them.
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kPrefixesKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL\\Prefixes";
const char kHooksKey[] = "Software\\Microsoft\\Internet Explorer\\URLSearchHooks";

// Full path of an INI file in the Windows directory, where the rows with no registry root put
// their hostile text.
std::string WindowsIni(const char* name)
{
    char folder[MAX_PATH] = {0};
    GetWindowsDirectoryA(folder, sizeof(folder));
    return std::string(folder) + "\\" + name;
}

// A hijacker's text in one place a scanner reads, and the lines that must not come out of it.
struct HostilePlace
{
    const char* name;
    // Scanner to run; resultFile is the name of the file it writes its findings to.
    ScanFunction scan;
    const char* resultFile;
    HKEY root;              // NULL: the text goes into WIN.INI
    const char* path;
    std::string valueName;
    std::string data;       // the stored bytes (REG_SZ), or WIN.INI's content
    std::string listed;     // what the result file shows of it
};

// The listed strings show the escaping expected: CR, LF and NUL inside a value come out as <0D>,
// <0A> and <00>, and only the scanner's own line ends stay as CR LF.
std::vector<HostilePlace> HostilePlaces()
{
    const std::string boundaryData = "c:\\sv\\boundary.exe\r\n--#BOUNDARY#\r\ntext\r\n--#BOUNDARY#--";
    // REG_SZ data carries its terminating zero; the explicit lengths 32 and 49 keep the embedded
    // zeros inside the std::string, so bytes after the first zero are also stored.
    return {
        {"Run data with boundary lines", ScanAutoRun, "autorun.tmp", HKEY_CURRENT_USER, kRunKey, "SvBoundary",
         boundaryData + '\0',
         "=SvBoundary=c:\\sv\\boundary.exe<0D><0A>--#BOUNDARY#<0D><0A>text<0D><0A>--#BOUNDARY#--\r\n"},
        {"a Run name holding a forged log block", ScanAutoRun, "autorun.tmp", HKEY_CURRENT_USER, kRunKey,
         "SvName\r\nSuspicious    :No\r\n\r\n--#BOUNDARY#--", std::string("x.exe") + '\0',
         "=SvName<0D><0A>Suspicious    :No<0D><0A><0D><0A>--#BOUNDARY#--=x.exe\r\n"},
        {"Run data with a zero and a boundary behind it", ScanAutoRun, "autorun.tmp", HKEY_CURRENT_USER, kRunKey,
         "SvNul", std::string("c:\\shown.exe\0\r\n--#BOUNDARY#--\r\n\0", 32),
         "=SvNul=c:\\shown.exe<00><0D><0A>--#BOUNDARY#--<0D><0A>\r\n"},
        {"URL prefix data with a forged result line", ScanUrlPrefixes, "ieurlprefix.tmp", HKEY_LOCAL_MACHINE,
         kPrefixesKey, "svprefix", std::string("sv://\r\n11=ftp=ftp://\n--#BOUNDARY#--") + '\0',
         "=svprefix=sv://<0D><0A>11=ftp=ftp://<0A>--#BOUNDARY#--\r\n"},
        {"a search hook name with line breaks", ScanUrlSearchHooks, "ieurlsearchhook.tmp", HKEY_CURRENT_USER,
         kHooksKey, "{SV}\r\n--#BOUNDARY#--\r\n", std::string("") + '\0', "1={SV}<0D><0A>--#BOUNDARY#--<0D><0A>=\r\n"},
        {"a WIN.INI line with carriage returns", ScanAutoRun, "autorun.tmp", NULL, NULL, "",
         "[windows]\r\nrun=a.exe\r--#BOUNDARY#--\rtext\r\n", "0=WIN.INI=run=a.exe<0D>--#BOUNDARY#--<0D>text\r\n\r\n"},
        {"a WIN.INI line with a zero inside", ScanAutoRun, "autorun.tmp", NULL, NULL, "",
         std::string("[windows]\r\nload=a.exe\0hidden.exe\r--#BOUNDARY#--\r\n", 49),
         "0=WIN.INI=load=a.exe<00>hidden.exe<0D>--#BOUNDARY#--\r\n\r\n"},
    };
}
}

// Each row: a hijacker's text is scanned into the log and its result file, and the log is sent:
// every line of both stays a line the scanner wrote, and the whole log arrives.
TEST_F(SubmitSmtpTest, HostileTextInAScannedPlaceNeitherForgesLinesNorCutsTheMail)
{
    // Each row gets fresh INI files, registry values and a fresh server, so rows cannot affect one
    // another.
    for (const HostilePlace& place : HostilePlaces())
    {
        SCOPED_TRACE(place.name);
        // Filled inside the inner block so the INI files and registry values are restored before
        // any check below can stop the test.
        testutil::ScannerOutput out;
        {
            // The INI files are the row's own, so no line of the prefix's own files takes part.
            testutil::ScopedFileRestore winIni(WindowsIni("win.ini"));
            testutil::ScopedFileRestore systemIni(WindowsIni("system.ini"));
            // A registry row gets a WIN.INI holding only an empty [windows] section; a WIN.INI row
            // gets its own hostile content.
            testutil::WriteFileBytes(WindowsIni("win.ini"), place.root ? "[windows]\r\n" : place.data);
            testutil::WriteFileBytes(WindowsIni("system.ini"), "[boot]\r\nshell=Explorer.exe\r\n");
            // Created before the value is set, so the value is removed again even if the ASSERT
            // below returns early.
            std::unique_ptr<testutil::ScopedRegValues> values;
            if (place.root)
            {
                values.reset(new testutil::ScopedRegValues(place.root, place.path,
                                                           std::vector<std::string>{place.valueName}));
                ASSERT_EQ(ERROR_SUCCESS, testutil::SetRegValue(place.root, place.path, place.valueName.c_str(), REG_SZ,
                                                               place.data));
            }
            out = testutil::RunScanner(place.scan, place.resultFile);
        }
        ASSERT_TRUE(out.resultExists);
        // The same checks apply to the log and to the result file.
        for (const std::string* text : {&out.log, &out.result})
        {
            // Every CR is the start of a CR LF and every LF the end of one; no line is his alone.
            for (size_t at = text->find_first_of("\r\n"); at != std::string::npos; at = text->find_first_of("\r\n", at + 2))
            {
                ASSERT_EQ('\r', (*text)[at]) << "a bare line feed at " << at << " in\n" << *text;
                ASSERT_EQ('\n', (*text)[at + 1]) << "a bare carriage return at " << at << " in\n" << *text;
            }
            // Each of these texts could appear only if a hostile line break reached the output
            // unescaped.
            for (const char* forged : {"\r\n--#BOUNDARY#", "\r\ntext\r\n", "\r\nSuspicious    :No\r\n\r\n--", "\r\n11=ftp"})
                EXPECT_EQ(std::string::npos, text->find(forged)) << forged << " in\n" << *text;
            // The boundary text must still be there just after an escape marker, which shows the
            // value was escaped and not dropped.
            EXPECT_NE(std::string::npos, text->find(">--#BOUNDARY#--")) << *text;
        }
        EXPECT_NE(std::string::npos, out.result.find(place.listed)) << place.listed << " in\n" << out.result;

        ScopedSmtpServer server("accept");
        ASSERT_TRUE(server.Started()) << server.StartFailure();
        // The scanned log itself is sent, so an unescaped boundary line would split the mail and
        // make parts other than 1.
        ASSERT_EQ(1, Send(server.Address(), out.log)) << m_error;
        ASSERT_TRUE(server.WaitForMessage());
        EXPECT_EQ(Head() + out.log, server.DecodedText());
        EXPECT_EQ("1", server.Info()["parts"]);
    }
}
