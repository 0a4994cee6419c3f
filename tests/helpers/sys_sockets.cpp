// Test helper: holds sockets open for the socket port scanner's tests.
//   sys_sockets.exe ACTION...
// Actions, done in order:
//   pad:N       fill the handle table so that the next handle gets a value of N or more
//   tcp-listen  TCP socket bound to 0.0.0.0, any port, listening
//   tcp-local   TCP socket bound to 127.0.0.1, any port, not listening
//   udp         UDP socket bound to 127.0.0.1, any port
//   spawn       start a second copy ("hold") that inherits this process's sockets
// For every socket it prints "SOCKET handle type address port listening", for a spawned copy
// "CHILD pid", then "READY", and waits until it is terminated.
//   sys_sockets.exe hold
// The spawned copy: prints nothing (it shares the first one's output) and waits.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace
{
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

bool OpenSocket(int type, unsigned long address, bool listening)
{
    SOCKET s = socket(AF_INET, type, type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        return false;
    if (listening && listen(s, 5) != 0)
        return false;
    int size = sizeof(local);
    getsockname(s, reinterpret_cast<sockaddr*>(&local), &size);
    printf("SOCKET %lu %s %s %u %s\n", static_cast<unsigned long>(s), type == SOCK_STREAM ? "TCP" : "UDP",
           inet_ntoa(local.sin_addr), ntohs(local.sin_port), listening ? "Yes" : "No");
    return true;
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
    printf("CHILD %lu\n", process.dwProcessId);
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
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 2;
    for (int i = 1; i < argc; ++i)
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
        else if (strcmp(action, "spawn") == 0)
            ok = SpawnHolder();
        if (!ok)
        {
            printf("FAILED %s\n", action);
            fflush(stdout);
            return 3;
        }
    }
    printf("READY\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
