#pragma once
// The built-in mail client that sends "overall.log" to the makers' submission mailbox: one
// MIME message, subject "Submit Sentrova Log", whose quoted-printable text part holds the
// user's name and e-mail address followed by the whole log.
//
// Every reply of the server is read and checked before the next command goes out, each read
// bounded in time; a refusal ends the submission with the server's own reply line in the error
// text. When an account name is given the client logs in, but only over STARTTLS with a
// certificate that verifies for the server's name: a password never travels in clear text.
//
// Runs on the calling (user interface) thread and blocks it for the whole exchange; Winsock
// must have been started (start-up does it).

#include <windows.h>

enum
{
    SUBMIT_ERROR_SIZE = 256,        // the error text buffer
    SMTP_SERVER_TEXT_SIZE = 50,     // the SMTP server field, as typed: at most 50 characters
    SMTP_LINE_SIZE = 1024
};

// The makers' mailbox for customizing requests (RCPT TO, the To header, the paste dialog).
extern const char kSubmissionAddress[];
extern const char kSubmitSubject[];     // "Submit Sentrova Log"
extern const char kMimeBoundary[];      // "#BOUNDARY#"

// How long each wait may last.
struct SmtpTimeouts
{
    DWORD connectMs;
    DWORD replyMs;      // each reply of the server, and each send that the server does not take
};
extern const SmtpTimeouts kDefaultSmtpTimeouts;

// Sends the log (open for reading, at its start) for the user. server is "host" or "host:port"
// (port 25 when none is given); the host is a dotted IPv4 address or a host name. account and
// password may be empty (no login). Returns 1 when the server accepted the message, 0 otherwise
// with the reason in error (SUBMIT_ERROR_SIZE bytes).
int SubmitLogBySmtp(char* error, HANDLE log, const char* email, const char* name, const char* server,
                    const char* account, const char* password);
int SubmitLogBySmtp(char* error, HANDLE log, const char* email, const char* name, const char* server,
                    const char* account, const char* password, const SmtpTimeouts& timeouts);

// The date line's value for a day: "2006-3-5" (no leading zeros).
void FormatSubmitDate(const SYSTEMTIME& day, char* out, int outSize);
