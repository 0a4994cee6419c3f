// Test helper: holds sockets open for the socket port scanner's tests.
//   sys_sockets.exe [report:PATH] ACTION...
// Actions, done in order:
//   pad:N       fill the handle table so that the next handle gets a value of N or more
//   tcp-listen  TCP socket bound to 0.0.0.0, any port, listening
//   tcp-local   TCP socket bound to 127.0.0.1, any port, not listening
//   udp         UDP socket bound to 127.0.0.1, any port
//   udp-same    UDP socket bound to 0.0.0.0 on the port of the socket before it
//   udp-on-closed-tcp-port
//               a TCP connection over 127.0.0.1 that this side closes first (so that its local
//               port waits out its time), then a UDP socket bound to 127.0.0.1 on that port
//   spawn       start a second copy ("hold") that inherits this process's sockets
// It reports "PID pid", for every socket "SOCKET handle type address port listening", for a
// spawned copy "CHILD pid", then "READY", and waits until it is terminated. The report goes to
// standard output, or with report:PATH to the file PATH, written once at the end so that no
// handle of its own comes before the sockets.
//   sys_sockets.exe hold
// The spawned copy: prints nothing (it shares the first one's output) and waits.
//   sys_sockets.exe launch [report:PATH] ACTION...
// Starts a copy with the rest of the command line as a program is started from the desktop, not
// as the caller's child: it inherits no handle, has no console, and its parent (this launcher)
// exits at once, with 0 when the copy started.
#include <winsock2.h>
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{
char g_report[16 * 1024];
size_t g_reportLength = 0;
const char* g_reportPath = NULL;
unsigned short g_lastPort = 0;   // network byte order

void Report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = vsnprintf(g_report + g_reportLength, sizeof(g_report) - g_reportLength, format, args);
    va_end(args);
    if (length > 0 && g_reportLength + length < sizeof(g_report))
        g_reportLength += length;
}

void SendReport()
{
    if (!g_reportPath)
    {
        fwrite(g_report, 1, g_reportLength, stdout);
        fflush(stdout);
        return;
    }
    HANDLE file = CreateFileA(g_reportPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    WriteFile(file, g_report, static_cast<DWORD>(g_reportLength), &written, NULL);
    CloseHandle(file);
}
void PadHandles(unsigned long target)
{
    for (;;)
    {
        HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
        if (!event)
            return;
        if (reinterpret_cast<ULONG_PTR>(event) >= target)
        {
            // Every lower slot is taken now: this one is the next to be handed out.
            CloseHandle(event);
            return;
        }
    }
}

bool OpenSocket(int type, unsigned long address, bool listening, unsigned short port = 0)
{
    SOCKET s = socket(AF_INET, type, type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = port;
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        return false;
    if (listening && listen(s, 5) != 0)
        return false;
    int size = sizeof(local);
    getsockname(s, reinterpret_cast<sockaddr*>(&local), &size);
    g_lastPort = local.sin_port;
    Report("SOCKET %lu %s %s %u %s\n", static_cast<unsigned long>(s), type == SOCK_STREAM ? "TCP" : "UDP",
           inet_ntoa(local.sin_addr), ntohs(local.sin_port), listening ? "Yes" : "No");
    return true;
}

// Connects to a listener of its own, closes the connection from the connecting side and binds a
// UDP socket to the connecting side's port: only the TCP table's closed connection shares it.
bool OpenUdpOnClosedTcpPort()
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(local);
    if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        connect(client, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        return false;
    SOCKET accepted = accept(listener, NULL, NULL);
    size = sizeof(local);
    if (accepted == INVALID_SOCKET || getsockname(client, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return false;
    closesocket(client);   // the side that closes first waits out its time
    Sleep(100);
    closesocket(accepted);
    closesocket(listener);
    return OpenSocket(SOCK_DGRAM, INADDR_LOOPBACK, false, local.sin_port);
}

bool SpawnHolder()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof(path));
    char commandLine[MAX_PATH + 16];
    snprintf(commandLine, sizeof(commandLine), "\"%s\" hold", path);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
        return false;
    Report("CHILD %lu\n", process.dwProcessId);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Starts a copy with arguments first to last (each quoted).
bool Launch(int first, int last, char** argv)
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, sizeof(path));
    char commandLine[4096];
    int length = snprintf(commandLine, sizeof(commandLine), "\"%s\"", path);
    for (int i = first; i <= last && length > 0 && static_cast<size_t>(length) < sizeof(commandLine); ++i)
        length += snprintf(commandLine + length, sizeof(commandLine) - length, " \"%s\"", argv[i]);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(commandLine))
        return false;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, NULL, NULL,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "hold") == 0)
    {
        Sleep(INFINITE);
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "launch") == 0)
        return Launch(2, argc - 1, argv) ? 0 : 3;
    int first = 1;
    if (argc >= 2 && strncmp(argv[1], "report:", 7) == 0)
    {
        g_reportPath = argv[1] + 7;
        first = 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 2;
    Report("PID %lu\n", GetCurrentProcessId());
    for (int i = first; i < argc; ++i)
    {
        const char* action = argv[i];
        bool ok = true;
        if (strncmp(action, "pad:", 4) == 0)
            PadHandles(strtoul(action + 4, NULL, 10));
        else if (strcmp(action, "tcp-listen") == 0)
            ok = OpenSocket(SOCK_STREAM, INADDR_ANY, true);
        else if (strcmp(action, "tcp-local") == 0)
            ok = OpenSocket(SOCK_STREAM, INADDR_LOOPBACK, false);
        else if (strcmp(action, "udp") == 0)
            ok = OpenSocket(SOCK_DGRAM, INADDR_LOOPBACK, false);
        else if (strcmp(action, "udp-same") == 0)
            ok = OpenSocket(SOCK_DGRAM, INADDR_ANY, false, g_lastPort);
        else if (strcmp(action, "udp-on-closed-tcp-port") == 0)
            ok = OpenUdpOnClosedTcpPort();
        else if (strcmp(action, "spawn") == 0)
            ok = SpawnHolder();
        if (!ok)
        {
            Report("FAILED %s\n", action);
            SendReport();
            return 3;
        }
    }
    Report("READY\n");
    SendReport();
    Sleep(INFINITE);
    return 0;
}
