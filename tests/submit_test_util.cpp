/*
 * Support for the submission tests: a Python SMTP server run as a host program under Wine, the
 * test CA added to the certificate store, a driver for dialogs, and a sample log. ScopedSmtpServer
 * starts the script with a mode and its own output folder, waits for a ready file that holds the
 * port, and later reads info.txt, text.bin, message.eml and wire.log from that folder; its
 * destructor asks the script to stop through a stop file and then deletes the folder.
 * CDialogDriver is called back by its watch to find this process's dialogs and play scripted steps
 * on them under one lock.
 */
#include "tests/submit_test_util.h"

#include <wincrypt.h>
#include <winsock2.h>
#include <stdio.h>
#include <string.h>

#include "tests/testutil.h"

namespace submittest
{
namespace
{
// Windows path of the host's python3 through drive Z:; StartFailure checks it to explain why a
// server did not start.
const char kPython[] = "Z:\\usr\\bin\\python3";
const DWORD kStartTimeoutMs = 20000;
const DWORD kStopTimeoutMs = 5000;
// Passed to the script as --lifetime, in seconds.
const int kLifetimeSeconds = 90;
// How long a scripted dialog may stay open with no steps left before Advance cancels it.
const DWORD kStuckDialogMs = 8000;

std::string ServerScript()
{
    // Left as a Linux path because it goes on the host command line, unlike the CA file, which
    // Windows code opens.
    return std::string(SENTROVA_SOURCE_DIR) + "/tests/smtp/smtp_server.py";
}

std::string CaPemPath()
{
    // The source folder is a Linux path; Wine shows the Linux root as drive Z:.
    std::string path = std::string("Z:") + SENTROVA_SOURCE_DIR + "/tests/smtp/certs/ca.pem";
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Wraps the text in double quotes without escaping, so the text must not contain a quote itself.
std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

// Polls every 20 ms. Because the elapsed check is strictly greater than the timeout, even a zero
// timeout sleeps once before returning false.
bool WaitForFile(const std::string& path, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!testutil::FileExists(path))
    {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

// Counts the servers started in this process, so two servers started within the same tick still
// get different folders.
int g_serverCount = 0;

// The buffer holds the length plus a terminator and is then cut to what GetWindowTextA copied
// (zero on failure), so no NUL stays in the string.
std::string WholeText(HWND window)
{
    int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(window, &text[0], length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}
}

// Asks kernel32's wine_get_unix_file_name for the host path; returns empty when that export or the
// conversion is missing. The ANSI path is widened first, and the result buffer is freed from the
// process heap.
std::string UnixPath(const std::string& windowsPath)
{
    typedef char* (CDECL * UnixFileName)(const WCHAR*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    UnixFileName convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    WCHAR wide[MAX_PATH] = {0};
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
    if (!convert)
        return "";
    char* unix = convert(wide);
    if (!unix)
        return "";
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

ScopedSmtpServer::ScopedSmtpServer(const std::string& mode) : ScopedSmtpServer(mode, Options())
{
}

// The folder name joins the temp path, process id, a running count and the tick count. On a failed
// start, or with no ready file within 20 s, the constructor returns without reading a port.
ScopedSmtpServer::ScopedSmtpServer(const std::string& mode, const Options& options)
{
    char temp[MAX_PATH] = {0};
    GetTempPathA(sizeof(temp), temp);
    char name[MAX_PATH];
    snprintf(name, sizeof(name), "%ssentrova-smtp-%lu-%d-%lu", temp, GetCurrentProcessId(), ++g_serverCount, GetTickCount());
    m_dir = name;
    CreateDirectoryA(m_dir.c_str(), NULL);
    // --out is turned into a host path because the script writes its files there; --cert defaults
    // to server when no certificate is named.
    std::string command = std::string(kPython) + " " + Quote(ServerScript()) + " --mode " + mode + " --out " +
                          Quote(UnixPath(m_dir)) + " --lifetime " + std::to_string(kLifetimeSeconds) + " --cert " +
                          (options.cert.empty() ? std::string("server") : options.cert);
    if (!options.extraArguments.empty())
        command += " " + options.extraArguments;
    // The account is passed only when a user is set, with the user and the password each quoted.
    if (!options.user.empty())
        command += " --user " + Quote(options.user) + " --password " + Quote(options.password);
    if (!testutil::StartHostProgram(command))
        return;
    if (!WaitForFile(File("ready"), kStartTimeoutMs))
        return;
    // The ready file's text is the listening port; atoi reads its leading digits.
    m_port = static_cast<unsigned short>(atoi(testutil::ReadFileBytes(File("ready")).c_str()));
}

// Writes the stop file, waits up to 5 s for the script's stopped file, then deletes the folder
// whether or not that file appeared.
ScopedSmtpServer::~ScopedSmtpServer()
{
    testutil::WriteFileBytes(File("stop"), "");
    WaitForFile(File("stopped"), kStopTimeoutMs);
    testutil::DeleteTree(m_dir);
}

std::string ScopedSmtpServer::File(const char* name) const
{
    return m_dir + "\\" + name;
}

// host:port text in the form SubmitLogBySmtp takes as its server.
std::string ScopedSmtpServer::Address(const char* host) const
{
    return std::string(host) + ":" + std::to_string(m_port);
}

std::string ScopedSmtpServer::StartFailure() const
{
    if (!testutil::FileExists(kPython))
        return "no /usr/bin/python3: run tools/setup.sh";
    return "the server did not start; its log: " + testutil::ReadFileBytes(File("log.txt"));
}

// info.txt is the file the test watches for to know the script has recorded a message.
bool ScopedSmtpServer::WaitForMessage(DWORD timeoutMs) const
{
    return WaitForFile(File("info.txt"), timeoutMs);
}

// Splits lines at the first '='; a line without '=' is skipped, a later duplicate key replaces an
// earlier one, and a CR before the LF would stay in the value.
std::map<std::string, std::string> ScopedSmtpServer::Info() const
{
    std::map<std::string, std::string> info;
    std::string text = testutil::ReadFileBytes(File("info.txt"));
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            info[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    return info;
}

std::string ScopedSmtpServer::DecodedText() const
{
    return testutil::ReadFileBytes(File("text.bin"));
}

std::string ScopedSmtpServer::Message() const
{
    return testutil::ReadFileBytes(File("message.eml"));
}

std::string ScopedSmtpServer::ClearWire() const
{
    return testutil::ReadFileBytes(File("wire.log"));
}

// Decodes the PEM in two calls, the first for the DER size and the second into m_der. Any failure
// leaves m_added false, so the destructor removes nothing; an identical certificate already in the
// store is replaced.
ScopedTrustedTestAuthority::ScopedTrustedTestAuthority()
{
    std::string pem = testutil::ReadFileBytes(CaPemPath());
    DWORD size = 0;
    if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, NULL,
                                             &size, NULL, NULL))
        return;
    m_der.resize(size);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(&m_der[0]), &size, NULL, NULL))
        return;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (!root)
        return;
    m_added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(m_der.data()),
                                               static_cast<DWORD>(m_der.size()), CERT_STORE_ADD_REPLACE_EXISTING, NULL) != 0;
    CertCloseStore(root, 0);
}

// Looks up the store's own copy that matches m_der and deletes it; CertDeleteCertificateFromStore
// frees found, so only mine is freed here.
ScopedTrustedTestAuthority::~ScopedTrustedTestAuthority()
{
    if (!m_added)
        return;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (!root)
        return;
    PCCERT_CONTEXT mine = CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(m_der.data()),
                                                       static_cast<DWORD>(m_der.size()));
    if (mine)
    {
        PCCERT_CONTEXT found = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, mine, NULL);
        if (found)
            CertDeleteCertificateFromStore(found);   // frees found
        CertFreeCertificateContext(mine);
    }
    CertCloseStore(root, 0);
}

// Binding port 0 on loopback lets the system pick a free port, which is read back before the
// socket closes. The port is free at that moment but not reserved; the result is 0 if bind or
// getsockname fails.
unsigned short UnusedPort()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    unsigned short port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    closesocket(s);
    return port;
}

// The lock is set up before m_watch starts calling Visit and AdvanceAll with this driver.
CDialogDriver::CDialogDriver()
{
    InitializeCriticalSection(&m_lock);
    m_watch.Start(Visit, reinterpret_cast<LPARAM>(this), AdvanceAll);
}

// Stops the watch first, because its callbacks take the lock that is deleted next.
CDialogDriver::~CDialogDriver()
{
    m_watch.Stop();
    DeleteCriticalSection(&m_lock);
}

// Sets or replaces the steps for a caption; Handle treats a dialog as scripted only if its caption
// is registered when the dialog is first seen.
void CDialogDriver::On(const std::string& caption, std::vector<Step> steps)
{
    EnterCriticalSection(&m_lock);
    m_steps[caption] = steps;
    LeaveCriticalSection(&m_lock);
}

// Returns a copy taken under the lock, since the watch callbacks add to the list at the same time.
std::vector<SeenDialog> CDialogDriver::Seen()
{
    EnterCriticalSection(&m_lock);
    std::vector<SeenDialog> copy = m_seen;
    LeaveCriticalSection(&m_lock);
    return copy;
}

std::vector<SeenDialog> CDialogDriver::Boxes()
{
    EnterCriticalSection(&m_lock);
    std::vector<SeenDialog> copy = m_boxes;
    LeaveCriticalSection(&m_lock);
    return copy;
}

bool CDialogDriver::ClosedAStuckDialog()
{
    EnterCriticalSection(&m_lock);
    bool closed = m_closedStuck;
    LeaveCriticalSection(&m_lock);
    return closed;
}

void CDialogDriver::SetText(HWND dialog, int id, const std::string& text)
{
    SetDlgItemTextA(dialog, id, text.c_str());
}

std::string CDialogDriver::Text(HWND dialog, int id)
{
    return WholeText(GetDlgItem(dialog, id));
}

void CDialogDriver::Press(HWND dialog, int id)
{
    // Pressed and released by the button's own handling, which tells its dialog.
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void CDialogDriver::Close(HWND dialog)
{
    // The close box: the dialog manager turns it into IDCANCEL.
    PostMessageA(dialog, WM_CLOSE, 0, 0);
}

// Direct children only, in z-order; the class name is compared without regard to case.
std::vector<std::string> CDialogDriver::StaticTexts(HWND dialog)
{
    std::vector<std::string> texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        char className[32] = {0};
        GetClassNameA(child, className, sizeof(className));
        if (_stricmp(className, "Static") == 0)
            texts.push_back(WholeText(child));
    }
    return texts;
}

void CDialogDriver::AdvanceAll(LPARAM self)
{
    reinterpret_cast<CDialogDriver*>(self)->Advance();
}

// Enumeration callback: only visible windows of this process with the standard dialog class #32770
// go to Handle, and returning TRUE lets the enumeration go on.
BOOL CALLBACK CDialogDriver::Visit(HWND window, LPARAM self)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[64] = {0};
    GetClassNameA(window, className, sizeof(className));
    if (processId == GetCurrentProcessId() && strcmp(className, "#32770") == 0 && IsWindowVisible(window))
        reinterpret_cast<CDialogDriver*>(self)->Handle(window);
    return TRUE;
}

// Each window is recorded once, with its caption and the text of control 0xFFFF. An unscripted
// dialog also goes to m_boxes and gets IDOK, posted after the lock is released.
void CDialogDriver::Handle(HWND window)
{
    EnterCriticalSection(&m_lock);
    for (const Tracked& tracked : m_tracked)
    {
        if (tracked.window == window)
        {
            LeaveCriticalSection(&m_lock);
            return;
        }
    }
    char caption[256] = {0};
    GetWindowTextA(window, caption, sizeof(caption));
    SeenDialog seen;
    seen.caption = caption;
    char text[1024] = {0};
    GetDlgItemTextA(window, 0xFFFF, text, sizeof(text));
    seen.text = text;
    m_seen.push_back(seen);
    bool scripted = m_steps.count(caption) != 0;
    // seenAtLastStep starts at the count that already includes this dialog, so after the first
    // step each next step waits for another dialog to appear.
    Tracked tracked = {window, 0, m_seen.size(), GetTickCount(), scripted};
    if (!scripted)
        m_boxes.push_back(seen);
    m_tracked.push_back(tracked);
    LeaveCriticalSection(&m_lock);
    if (!scripted)
        PostMessageA(window, WM_COMMAND, IDOK, 0);
}

void CDialogDriver::Advance()
{
    EnterCriticalSection(&m_lock);
    for (Tracked& tracked : m_tracked)
    {
        // Skips unscripted, destroyed, hidden or disabled dialogs, so a dialog disabled by a modal
        // child waits until it is enabled again.
        if (!tracked.scripted || !IsWindow(tracked.window) || !IsWindowVisible(tracked.window) ||
            !IsWindowEnabled(tracked.window))
            continue;
        char caption[256] = {0};
        GetWindowTextA(tracked.window, caption, sizeof(caption));
        std::vector<Step>& steps = m_steps[caption];
        // The first step runs at once; each later step runs only after m_seen has grown since the
        // previous step.
        bool ready = tracked.nextStep == 0 || m_seen.size() > tracked.seenAtLastStep;
        if (ready && tracked.nextStep < steps.size())
        {
            // The step index and timestamps are updated before the lock is dropped, so a nested
            // pass will not run the same step twice.
            Step step = steps[tracked.nextStep++];
            tracked.seenAtLastStep = m_seen.size();
            tracked.idleSince = GetTickCount();
            LeaveCriticalSection(&m_lock);
            step(tracked.window);   // may send messages to the dialog's thread: not under the lock
            EnterCriticalSection(&m_lock);
            break;   // m_tracked may have grown meanwhile
        }
        // A scripted dialog with every step used that stays open past kStuckDialogMs is cancelled;
        // idleSince is reset so it is not cancelled again on every pass.
        if (tracked.nextStep >= steps.size() && GetTickCount() - tracked.idleSince > kStuckDialogMs)
        {
            m_closedStuck = true;
            tracked.idleSince = GetTickCount();
            PostMessageA(tracked.window, WM_COMMAND, IDCANCEL, 0);
        }
    }
    LeaveCriticalSection(&m_lock);
}

// Lines that test encoding and SMTP dot handling: leading dots, trailing blanks and tabs, bytes
// outside ASCII, a bare LF and a bare CR, literal '=3D' text, two very long lines, and a last line
// with no line end that ends in '='.
std::string SampleLog()
{
    std::string log =
        "*************************************************************\r\n"
        "Sentrova Log File\r\n"
        "Log created time : 2006-3-5 10:20:30\r\n"
        "*************************************************************\r\n"
        "====================All Running Processes====================\r\n"
        "C:\\WINDOWS\\system32\\svchost.exe=3D41=Microsoft\r\n"
        ".leading dot line\r\n"
        "..two dots\r\n"
        ".\r\n"
        "trailing blanks   \r\n"
        "a tab\there and one at the end\t\r\n"
        "upper half: \xe9\xe8\xfc\xa0\xff\r\n"
        "bare line feed\nafter it\r\n"
        "\r\n"
        "lone carriage return\rinside\r\n"
        "====================Auto Run Entries====================\r\n";
    // 150 segments of about 30 characters each make one line several thousand characters long,
    // which forces many soft line breaks.
    std::string longLine = "HKLM\\Software\\Run=";
    for (int i = 0; i < 150; ++i)
        longLine += "C:\\Program Files\\Long Path " + std::to_string(i) + "=";
    log += longLine + "\r\n";
    log += std::string(1500, 'x') + "\r\n";
    log += "last line without line end =";
    return log;
}
}
