/*
 * Submits a log file as a MIME mail over SMTP. SubmitLogBySmtp drives one CSmtpSession through
 * connect, greeting and EHLO, and, only when an account is given, STARTTLS, a second EHLO and a
 * login. It then sends MAIL FROM, RCPT TO and DATA, after which WriteMessage streams the headers
 * and the log through CQpEncoder into CDataWriter, which dot-stuffs and buffers the text before
 * sending it. Failing steps write their reason into the caller's error buffer through Fail, and a
 * refused command also ends the session with Quit. The session reads and writes through the TLS
 * channel once m_secure is set, and over the plain socket before that.
 */
#include "cleaner/smtp_client.h"

#include <stdio.h>
#include <string.h>

#include "base/textout.h"
#include "base/trace.h"
#include "cleaner/installation_id.h"
#include "cleaner/mime_text.h"
#include "cleaner/net_stream.h"
#include "cleaner/tls_channel.h"

const char kSubmissionAddress[] = "support@sentrova.com";
const char kSubmitSubject[] = "Submit Sentrova Log";
const char kMimeBoundary[] = "#BOUNDARY#";
const SmtpTimeouts kDefaultSmtpTimeouts = {20000, 30000};

namespace
{
const char kCantConnect[] = "Can't connect to SMTP Server";
const char kNoAnswer[] = "SMTP Server did not answer in time";
const char kClosed[] = "SMTP Server closed the connection";
const char kNetFailed[] = "The connection to SMTP Server failed";
const char kBadReply[] = "SMTP Server sent a reply this program does not understand :\r\n%s";
const char kRefused[] = "SMTP Server refused %s :\r\n%s";
const char kNoEncryption[] =
    "SMTP Server offers no encrypted connection, so your account name and password were not sent. "
    "Leave them blank if your SMTP Server doesn't need authentication.";
const char kTlsFailed[] = "Can't make an encrypted connection to SMTP Server";
const char kCertUntrusted[] = "The certificate of SMTP Server is not trusted";
const char kCertWrongName[] = "The certificate of SMTP Server is not issued for %s";
const char kCertFailed[] = "The certificate of SMTP Server can't be verified (error 0x%08lX)";
const char kNoLoginMethod[] = "SMTP Server offers no login method this program knows (PLAIN or LOGIN)";
const char kBadEmail[] = "Your email address can't contain blanks, control characters or angle brackets";
const char kLogUnreadable[] = "Can't read the log file";

enum { HOST_SIZE = 256, SEND_BUFFER_SIZE = 4096, READ_CHUNK = 4096, CREDENTIALS_SIZE = 600 };

// Printable ASCII without blanks and angle brackets: nothing that could end the command or the
// header line it goes into, or add another.
bool IsSafeAddress(const char* address)
{
    // An empty address is refused as well.
    if (!*address)
        return false;
    for (const char* p = address; *p; ++p)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        // Values 0 to 32 cover control characters and the blank; 127 and above cover DEL and
        // non-ASCII bytes.
        if (c <= 32 || c >= 127 || c == '<' || c == '>')
            return false;
    }
    return true;
}

bool StartsWithWord(const char* text, const char* word)
{
    size_t length = strlen(word);
    // The keyword must be followed by the end, a blank or "=": "AUTH=LOGIN" and "AUTH PLAIN" match
    // AUTH, "AUTHX" does not.
    return _strnicmp(text, word, length) == 0 && (text[length] == '\0' || text[length] == ' ' || text[length] == '=');
}

// Clears secrets from memory on every path out.
class CSecretBuffer
{
public:
    // Starts zeroed, which Login relies on for the NUL separators of the PLAIN answer.
    CSecretBuffer() { memset(m_data, 0, sizeof(m_data)); }
    // Unlike memset, SecureZeroMemory is not dropped by the optimizer on a buffer that is about to
    // go away.
    ~CSecretBuffer() { SecureZeroMemory(m_data, sizeof(m_data)); }
    CSecretBuffer(const CSecretBuffer&) = delete;
    CSecretBuffer& operator=(const CSecretBuffer&) = delete;
    char* Get() { return m_data; }
    int Size() const { return sizeof(m_data); }

private:
    char m_data[SMTP_LINE_SIZE];
};

class CSmtpSession
{
public:
    // m_tls is given m_net, which is declared before it and so constructed first.
    CSmtpSession(char* error, const SmtpTimeouts& timeouts)
        : m_error(error), m_timeouts(timeouts), m_tls(&m_net), m_secure(false), m_inLength(0), m_startTls(false),
          m_authOffered(false), m_authPlain(false), m_authLogin(false)
    {
        m_host[0] = '\0';
        m_firstLine[0] = '\0';
    }

    BOOL Connect(const char* server);
    BOOL Greeting() { return Expect(2, "the connection"); }
    BOOL Hello();
    BOOL OffersStartTls() const { return m_startTls; }
    BOOL OffersLogin() const { return m_authOffered; }
    BOOL StartTls();
    BOOL Login(const char* account, const char* password);
    // Sends one formatted command line and checks that the reply is of the class expected
    // (2: done, 3: go on); `what` names the refused step in the error text.
    BOOL Command(const char* what, int expectedClass, const char* format, ...) __attribute__((format(ms_printf, 4, 5)));
    BOOL Send(const char* data, int length);
    BOOL Expect(int expectedClass, const char* what);
    // Ends the session politely (QUIT and its reply, bounded) and closes the connection.
    void Quit();
    void Fail(const char* text) { CopyText(m_error, SUBMIT_ERROR_SIZE, text); }

private:
    BOOL ReadReply(int* code, bool collectExtensions);
    BOOL TakeLine(char* line, int size);   // one line from what has been received, if complete
    void NoteExtension(const char* keyword);
    void FailNet(NetResult result);

    char* m_error;
    SmtpTimeouts m_timeouts;
    CNetStream m_net;
    CTlsChannel m_tls;
    bool m_secure;
    char m_host[HOST_SIZE];
    // Received text not yet split into lines, possibly including the start of lines that follow.
    char m_in[SMTP_LINE_SIZE * 2];
    int m_inLength;
    // The first line of the last reply, quoted in error texts.
    char m_firstLine[SMTP_LINE_SIZE];
    bool m_startTls;
    bool m_authOffered;
    bool m_authPlain;
    bool m_authLogin;
};

void CSmtpSession::FailNet(NetResult result)
{
    Fail(result == NET_TIMEOUT ? kNoAnswer : result == NET_CLOSED ? kClosed : kNetFailed);
}

BOOL CSmtpSession::Connect(const char* server)
{
    unsigned short port = 0;
    // A malformed server text and a failed connection give the same error.
    if (!ParseServerText(server, m_host, sizeof(m_host), &port) || !m_net.Connect(m_host, port, m_timeouts.connectMs))
    {
        Fail(kCantConnect);
        return FALSE;
    }
    return TRUE;
}

BOOL CSmtpSession::Send(const char* data, int length)
{
    NetResult result = m_secure ? m_tls.SendAll(data, length, m_timeouts.replyMs) : m_net.SendAll(data, length, m_timeouts.replyMs);
    if (result != NET_OK)
    {
        FailNet(result);
        return FALSE;
    }
    return TRUE;
}

BOOL CSmtpSession::TakeLine(char* line, int size)
{
    // Lines end at LF; the CR before it is trimmed below.
    char* end = static_cast<char*>(memchr(m_in, '\n', static_cast<size_t>(m_inLength)));
    int taken;
    if (end)
        taken = static_cast<int>(end - m_in) + 1;
    else if (m_inLength == static_cast<int>(sizeof(m_in)))
        taken = m_inLength;   // an endless line: take what fits, the rest follows as more text
    else
        return FALSE;
    int length = taken;
    while (length > 0 && (m_in[length - 1] == '\n' || m_in[length - 1] == '\r'))
        --length;
    // A longer line is cut to fit the caller's buffer, but the whole line is still removed from
    // m_in.
    if (length >= size)
        length = size - 1;
    memcpy(line, m_in, static_cast<size_t>(length));
    line[length] = '\0';
    // Moves what remains, possibly further lines, to the start of the buffer.
    memmove(m_in, m_in + taken, static_cast<size_t>(m_inLength - taken));
    m_inLength -= taken;
    return TRUE;
}

BOOL CSmtpSession::ReadReply(int* code, bool collectExtensions)
{
    *code = 0;
    m_firstLine[0] = '\0';
    // One deadline covers the whole reply, however many lines and receives it takes.
    DWORD start = GetTickCount();
    bool first = true;
    for (;;)
    {
        char line[SMTP_LINE_SIZE];
        while (!TakeLine(line, sizeof(line)))
        {
            DWORD elapsed = GetTickCount() - start;
            if (elapsed >= m_timeouts.replyMs)
            {
                Fail(kNoAnswer);
                return FALSE;
            }
            int received = 0;
            // Receives into the free tail only; because TakeLine takes a full buffer as one line,
            // room is always above zero here.
            char* free = m_in + m_inLength;
            int room = static_cast<int>(sizeof(m_in)) - m_inLength;
            NetResult result = m_secure ? m_tls.Receive(free, room, m_timeouts.replyMs - elapsed, &received)
                                        : m_net.Receive(free, room, m_timeouts.replyMs - elapsed, &received);
            if (result != NET_OK)
            {
                FailNet(result);
                return FALSE;
            }
            m_inLength += received;
        }
        if (first)
            CopyText(m_firstLine, sizeof(m_firstLine), line);
        // A line is a code from 200 to 599 followed by the end, a blank or "-": "250-STARTTLS"
        // gives 250 and continues, "250 OK" ends the reply.
        bool wellFormed = line[0] >= '2' && line[0] <= '5' && line[1] >= '0' && line[1] <= '9' && line[2] >= '0' &&
                          line[2] <= '9' && (line[3] == '\0' || line[3] == ' ' || line[3] == '-');
        int lineCode = wellFormed ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') : 0;
        // Every continuation line must repeat the code of the first line.
        if (!wellFormed || (!first && lineCode != *code))
        {
            char text[SUBMIT_ERROR_SIZE];
            FormatText(text, sizeof(text), kBadReply, line);
            Fail(text);
            return FALSE;
        }
        *code = lineCode;
        // The first line of an EHLO reply is the greeting; extension keywords come after the code
        // and separator on the lines that follow.
        if (collectExtensions && !first && line[3] != '\0')
            NoteExtension(line + 4);
        first = false;
        // A blank or the end after the code marks the last line.
        if (line[3] != '-')
            return TRUE;
    }
}

void CSmtpSession::NoteExtension(const char* keyword)
{
    if (StartsWithWord(keyword, "STARTTLS"))
        m_startTls = true;
    if (!StartsWithWord(keyword, "AUTH"))
        return;
    m_authOffered = true;
    // "AUTH PLAIN LOGIN", or the older "AUTH=LOGIN".
    char mechanisms[SMTP_LINE_SIZE];
    // keyword + 5 skips "AUTH" and the blank or "=" after it.
    CopyText(mechanisms, sizeof(mechanisms), keyword + 5);
    // Each mechanism name is compared without regard to case.
    for (char* word = strtok(mechanisms, " "); word; word = strtok(NULL, " "))
    {
        if (_stricmp(word, "PLAIN") == 0)
            m_authPlain = true;
        if (_stricmp(word, "LOGIN") == 0)
            m_authLogin = true;
    }
}

BOOL CSmtpSession::Expect(int expectedClass, const char* what)
{
    int code = 0;
    if (!ReadReply(&code, false))
        return FALSE;
    // Only the class digit counts, so 250 and 221 both pass for class 2.
    if (code / 100 == expectedClass)
        return TRUE;
    char text[SUBMIT_ERROR_SIZE];
    FormatText(text, sizeof(text), kRefused, what, m_firstLine);
    Fail(text);
    // A refusal ends the session; the error text set above survives because Quit restores it.
    Quit();
    return FALSE;
}

BOOL CSmtpSession::Command(const char* what, int expectedClass, const char* format, ...)
{
    char line[SMTP_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int length = FormatTextV(line, sizeof(line), format, args);
    va_end(args);
    return Send(line, length) && Expect(expectedClass, what);
}

BOOL CSmtpSession::Hello()
{
    // Extended hello first, for STARTTLS and AUTH; plain HELO for servers that predate it.
    char domain[32];
    m_net.LocalAddressLiteral(domain, sizeof(domain));
    char line[SMTP_LINE_SIZE];
    int length = FormatText(line, sizeof(line), "EHLO %s\r\n", domain);
    if (!Send(line, length))
        return FALSE;
    // Extensions are collected afresh on each EHLO, so the EHLO after STARTTLS replaces what the
    // plain one offered.
    m_startTls = m_authOffered = m_authPlain = m_authLogin = false;
    int code = 0;
    if (!ReadReply(&code, true))
        return FALSE;
    if (code / 100 == 2)
        return TRUE;
    // Cleared again, because a refused EHLO reply may still have had continuation lines that were
    // noted.
    m_startTls = m_authOffered = m_authPlain = m_authLogin = false;
    return Command("the greeting", 2, "HELO %s\r\n", domain);
}

BOOL CSmtpSession::StartTls()
{
    if (!Command("to encrypt the connection", 2, "STARTTLS\r\n"))
        return FALSE;
    if (m_inLength != 0)
    {
        // Text sent before the encryption began must not pass for text sent inside it.
        Fail(kTlsFailed);
        return FALSE;
    }
    // The handshake is given the host name as parsed from the server text.
    TlsResult result = m_tls.Handshake(m_host, m_timeouts.replyMs);
    char text[SUBMIT_ERROR_SIZE];
    switch (result)
    {
    case TLS_OK:
        m_secure = true;
        return TRUE;
    case TLS_CERT_UNTRUSTED:
        Fail(kCertUntrusted);
        break;
    case TLS_CERT_WRONG_NAME:
        FormatText(text, sizeof(text), kCertWrongName, m_host);
        Fail(text);
        break;
    case TLS_CERT_FAILED:
        FormatText(text, sizeof(text), kCertFailed, m_tls.CertError());
        Fail(text);
        break;
    case TLS_NET_CLOSED:
        Fail(kClosed);
        break;
    case TLS_NET_TIMEOUT:
        Fail(kNoAnswer);
        break;
    default:
        Fail(kTlsFailed);
        break;
    }
    // On any handshake failure the connection is closed without QUIT.
    m_net.Close();
    return FALSE;
}

BOOL CSmtpSession::Login(const char* account, const char* password)
{
    static const char kWhat[] = "the account name or password";
    CSecretBuffer raw;
    CSecretBuffer encoded;
    CSecretBuffer line;
    if (m_authPlain)
    {
        // "\0account\0password", as one Base64 answer.
        int accountLength = static_cast<int>(strlen(account));
        int passwordLength = static_cast<int>(strlen(password));
        // Both texts and the two NUL separators must fit: a 20-character account and a
        // 12-character password need 34 bytes.
        if (accountLength + passwordLength + 2 > CREDENTIALS_SIZE)
        {
            Fail(kNoLoginMethod);
            return FALSE;
        }
        // Byte 0 stays NUL (no authorization identity), then comes the account, another NUL at
        // accountLength + 1, then the password.
        memcpy(raw.Get() + 1, account, static_cast<size_t>(accountLength));
        memcpy(raw.Get() + 2 + accountLength, password, static_cast<size_t>(passwordLength));
        if (Base64Encode(reinterpret_cast<const BYTE*>(raw.Get()), accountLength + passwordLength + 2, encoded.Get(),
                         encoded.Size()) < 0)
            return FALSE;
        int length = FormatText(line.Get(), static_cast<size_t>(line.Size()), "AUTH PLAIN %s\r\n", encoded.Get());
        return Send(line.Get(), length) && Expect(2, kWhat);
    }
    if (!m_authLogin)
    {
        Fail(kNoLoginMethod);
        Quit();
        return FALSE;
    }
    if (!Command(kWhat, 3, "AUTH LOGIN\r\n"))
        return FALSE;
    // Each answer is its own Base64 line: a class 3 reply is expected after the account and a
    // class 2 reply after the password.
    const char* answers[] = {account, password};
    for (int i = 0; i < 2; ++i)
    {
        if (Base64Encode(reinterpret_cast<const BYTE*>(answers[i]), static_cast<int>(strlen(answers[i])), encoded.Get(),
                         encoded.Size()) < 0)
            return FALSE;
        int length = FormatText(line.Get(), static_cast<size_t>(line.Size()), "%s\r\n", encoded.Get());
        if (!Send(line.Get(), length) || !Expect(i == 0 ? 3 : 2, kWhat))
            return FALSE;
    }
    return TRUE;
}

void CSmtpSession::Quit()
{
    static const char kQuit[] = "QUIT\r\n";
    char savedError[SUBMIT_ERROR_SIZE];
    // Saved and restored around the QUIT exchange, whose own failures would otherwise overwrite
    // the reason the session ended.
    CopyText(savedError, sizeof(savedError), m_error);
    int code = 0;
    // The outcome is decided before QUIT: what the server says to it changes nothing.
    if (Send(kQuit, sizeof(kQuit) - 1) && ReadReply(&code, false) && code != 221)
        SV_TRACE("smtp: QUIT answered with %s", m_firstLine);
    CopyText(m_error, SUBMIT_ERROR_SIZE, savedError);
    // TLS is shut down before the socket closes, and only when the channel is in use.
    if (m_secure)
        m_tls.Shutdown(m_timeouts.replyMs);
    m_net.Close();
}

// The message text between DATA and the final ".": lines that begin with "." get another one in
// front, so that none can end the message early.
class CDataWriter : public IQpSink
{
public:
    explicit CDataWriter(CSmtpSession* session) : m_session(session), m_length(0), m_atLineStart(true), m_failed(false) {}

    void Put(const char* text, int length) override
    {
        for (int i = 0; i < length && !m_failed; ++i)
        {
            // A "." at the start of a line is doubled: a log line "." goes out as "..".
            if (m_atLineStart && text[i] == '.')
                Append('.');
            Append(text[i]);
            // Only LF starts a new line.
            m_atLineStart = text[i] == '\n';
        }
    }
    void Text(const char* text) { Put(text, static_cast<int>(strlen(text))); }
    BOOL Flush()
    {
        // After one failed send, later flushes send nothing and keep reporting failure.
        if (!m_failed && m_length > 0 && !m_session->Send(m_buffer, m_length))
            m_failed = true;
        m_length = 0;
        return !m_failed;
    }
    bool Failed() const { return m_failed; }

private:
    void Append(char c)
    {
        // A full buffer is sent before the next byte is stored.
        if (m_length == SEND_BUFFER_SIZE)
            Flush();
        m_buffer[m_length++] = c;
    }

    CSmtpSession* m_session;
    char m_buffer[SEND_BUFFER_SIZE];
    int m_length;
    bool m_atLineStart;
    bool m_failed;
};

// Headers, the text part with the name and e-mail head and the log, and the close delimiter.
// FALSE when a send failed (the session's error says why) or the log could not be read.
BOOL WriteMessage(CSmtpSession& session, HANDLE log, const char* email, const char* name, const SYSTEMTIME& now,
                  char* error)
{
    CDataWriter writer(&session);
    char line[SMTP_LINE_SIZE];
    char date[32];
    FormatSubmitDate(now, date, sizeof(date));
    char charset[32];
    // The charset names the system ANSI code page, which the log's bytes are taken to be in.
    CharsetForCodePage(GetACP(), charset, sizeof(charset));

    FormatText(line, sizeof(line), "FROM: %s\r\n", email);
    writer.Text(line);
    FormatText(line, sizeof(line), "TO: %s\r\n", kSubmissionAddress);
    writer.Text(line);
    FormatText(line, sizeof(line), "SUBJECT: %s\r\n", kSubmitSubject);
    writer.Text(line);
    FormatText(line, sizeof(line), "Date: %s\r\n", date);
    writer.Text(line);
    writer.Text("X-Mailer: mailer\r\n");
    // The makers build a cleaner for one installation: they need its identifier, and the text part
    // must stay the head and the log alone.
    char installation[INSTALLATION_ID_SIZE];
    if (GetInstallationId(installation, sizeof(installation)))
    {
        FormatText(line, sizeof(line), "X-Sentrova-Installation: %s\r\n", installation);
        writer.Text(line);
    }
    writer.Text("MIME-Version: 1.0\r\n");
    FormatText(line, sizeof(line), "Content-type: multipart/mixed; boundary=\"%s\"\r\n", kMimeBoundary);
    writer.Text(line);
    // The empty line ends the headers; the body then opens with the first boundary.
    writer.Text("\r\n");
    FormatText(line, sizeof(line), "\r\n--%s\r\n", kMimeBoundary);
    writer.Text(line);
    FormatText(line, sizeof(line), "Content-Type: text/plain; charset=%s\r\n", charset);
    writer.Text(line);
    writer.Text("Content-Transfer-Encoding: quoted-printable\r\n\r\n");

    // The encoder writes through writer, so its output is dot-stuffed and buffered like the
    // headers.
    CQpEncoder encoder(&writer);
    int length = FormatText(line, sizeof(line), "User Name :%s\r\nEmail : %s\r\n", name, email);
    encoder.Write(line, length);
    char chunk[READ_CHUNK];
    for (;;)
    {
        DWORD read = 0;
        // A read error goes straight to the caller's buffer, and the caller returns without QUIT.
        if (!ReadFile(log, chunk, sizeof(chunk), &read, NULL))
        {
            CopyText(error, SUBMIT_ERROR_SIZE, kLogUnreadable);
            return FALSE;
        }
        // Stops at the end of the file, or as soon as a send has failed, so the log is not read
        // further for nothing.
        if (read == 0 || writer.Failed())
            break;
        encoder.Write(chunk, static_cast<int>(read));
    }
    // Writes any CR or blank still held before the closing delimiter.
    encoder.Finish();
    FormatText(line, sizeof(line), "\r\n--%s--\r\n", kMimeBoundary);
    writer.Text(line);
    // The end mark goes around the dot-stuffing, which would double its ".".
    return writer.Flush() && session.Send(".\r\n", 3);
}
}

void FormatSubmitDate(const SYSTEMTIME& day, char* out, int outSize)
{
    // Year, month and day are not padded: month 3 and day 5 come out as "3" and "5", not "03" and
    // "05".
    FormatText(out, static_cast<size_t>(outSize), "%d-%d-%d", day.wYear, day.wMonth, day.wDay);
}

int SubmitLogBySmtp(char* error, HANDLE log, const char* email, const char* name, const char* server,
                    const char* account, const char* password)
{
    return SubmitLogBySmtp(error, log, email, name, server, account, password, kDefaultSmtpTimeouts);
}

int SubmitLogBySmtp(char* error, HANDLE log, const char* email, const char* name, const char* server,
                    const char* account, const char* password, const SmtpTimeouts& timeouts)
{
    // Checked before any connection, because the address goes unescaped into MAIL FROM and the
    // From header.
    if (!IsSafeAddress(email))
    {
        CopyText(error, SUBMIT_ERROR_SIZE, kBadEmail);
        return 0;
    }
    SYSTEMTIME now;
    // The time is taken once, before the session starts, for the Date header.
    GetLocalTime(&now);
    CSmtpSession session(error, timeouts);
    if (!session.Connect(server) || !session.Greeting() || !session.Hello())
        return 0;
    // Credentials go only over TLS: with an account but no STARTTLS offer, the session quits
    // without trying to log in.
    if (account && *account)
    {
        if (!session.OffersStartTls())
        {
            // The error is set after Quit, which puts back whatever error text was there when it
            // started.
            session.Quit();
            session.Fail(kNoEncryption);
            return 0;
        }
        // A second EHLO inside TLS, because Hello replaces the extensions the plain EHLO offered.
        if (!session.StartTls() || !session.Hello())
            return 0;
        // A server that wants no login gets none.
        if (session.OffersLogin() && !session.Login(account, password ? password : ""))
            return 0;
    }
    if (!session.Command("the sender", 2, "MAIL FROM:<%s>\r\n", email) ||
        !session.Command("the recipient", 2, "RCPT TO:<%s>\r\n", kSubmissionAddress) ||
        !session.Command("the message", 3, "DATA\r\n"))
        return 0;
    if (!WriteMessage(session, log, email, name, now, error))
        return 0;   // without the final "." the server drops what it received
    // The reply to the final "." tells whether the server accepted the message.
    if (!session.Expect(2, "the message"))
        return 0;
    // Returns 1 only after the server has accepted the message.
    session.Quit();
    return 1;
}
