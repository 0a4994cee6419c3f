#pragma once
// What the log submission tests share: real mail servers on 127.0.0.1 (tests/smtp/smtp_server.py,
// started through Wine, which runs a Linux program that CreateProcess is given), the test
// authority trusted in this Wine prefix only, and a driver that works the dialogs the code under
// test shows, from a thread of its own, through their real windows.

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace submittest
{
// The Linux path of a Windows path (Wine's own conversion).
std::string UnixPath(const std::string& windowsPath);

// One server of tests/smtp/smtp_server.py, serving until the object goes (a lifetime bounds it
// even if the test dies). Records land in a scratch folder of its own.
class ScopedSmtpServer
{
public:
    struct Options
    {
        std::string cert;       // tests/smtp/certs/NAME.pem, for STARTTLS ("server" when empty)
        std::string user;
        std::string password;
        std::string extraArguments;   // more of the script's options
    };
    explicit ScopedSmtpServer(const std::string& mode);
    ScopedSmtpServer(const std::string& mode, const Options& options);
    ~ScopedSmtpServer();
    ScopedSmtpServer(const ScopedSmtpServer&) = delete;
    ScopedSmtpServer& operator=(const ScopedSmtpServer&) = delete;

    bool Started() const { return m_port != 0; }
    unsigned short Port() const { return m_port; }
    // "127.0.0.1:PORT" (or another host name for the same server).
    std::string Address(const char* host = "127.0.0.1") const;
    // Why it did not start (its own log), for assertion messages.
    std::string StartFailure() const;

    // Waits (bounded) for a received message; then its records can be read.
    bool WaitForMessage(DWORD timeoutMs = 10000) const;
    std::map<std::string, std::string> Info() const;   // info.txt
    std::string DecodedText() const;                    // text.bin
    std::string Message() const;                        // message.eml
    std::string ClearWire() const;                      // wire.log: what came unencrypted

private:
    std::string File(const char* name) const;

    std::string m_dir;
    unsigned short m_port = 0;
};

// Adds tests/smtp/certs/ca.pem to the current user's root store of this prefix for the life of
// the object.
class ScopedTrustedTestAuthority
{
public:
    ScopedTrustedTestAuthority();
    ~ScopedTrustedTestAuthority();
    bool Added() const { return m_added; }

private:
    std::string m_der;
    bool m_added = false;
};

// A port on 127.0.0.1 where nothing listens (bound once, then let go).
unsigned short UnusedPort();

struct SeenDialog
{
    std::string caption;
    std::string text;   // a message box's text (static 0xFFFF)
};

// Watches this process for dialog windows. A dialog whose caption has steps gets them one at a
// time: the first when it appears, each later one after another dialog (a message box, the help)
// has come and the scripted one is enabled again. Every other dialog (message boxes) is recorded and answered with OK. A dialog that
// stays open with no steps left is closed after a while, so that no test can hang on it.
class CDialogDriver
{
public:
    using Step = std::function<void(HWND dialog)>;

    CDialogDriver();
    ~CDialogDriver();
    CDialogDriver(const CDialogDriver&) = delete;
    CDialogDriver& operator=(const CDialogDriver&) = delete;

    void On(const std::string& caption, std::vector<Step> steps);
    std::vector<SeenDialog> Seen();
    // Message boxes only (dialogs without steps).
    std::vector<SeenDialog> Boxes();
    bool ClosedAStuckDialog();

    // Helpers for steps.
    static void SetText(HWND dialog, int id, const std::string& text);
    static std::string Text(HWND dialog, int id);
    static void Press(HWND dialog, int id);
    static void Close(HWND dialog);
    static std::vector<std::string> StaticTexts(HWND dialog);

private:
    struct Tracked
    {
        HWND window;
        size_t nextStep;
        size_t seenAtLastStep;
        DWORD idleSince;
        bool scripted;
    };
    static BOOL CALLBACK Visit(HWND window, LPARAM self);
    static void AdvanceAll(LPARAM self);
    void Handle(HWND window);
    void Advance();

    testutil::WindowWatch m_watch;
    CRITICAL_SECTION m_lock;
    std::map<std::string, std::vector<Step>> m_steps;
    std::vector<Tracked> m_tracked;
    std::vector<SeenDialog> m_seen;
    std::vector<SeenDialog> m_boxes;
    bool m_closedStuck = false;
};

// The log the tests send: a header like the real one, section banners, a line with "=" and hex
// digits, one starting with ".", long lines, trailing blanks, a tab, bytes of the upper half,
// a bare line feed and an empty line.
std::string SampleLog();
}
