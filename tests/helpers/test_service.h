#pragma once
// For the test programs that are Win32 services of their own process: one service whose answer
// to the stop control the program picks, run until it stops.

#include <windows.h>

#include <string.h>

namespace test_service
{
enum class Behaviour
{
    Stops,     // accepts the stop control and stops at once
    Refuses,   // accepts no control: the service manager refuses the stop
    Hangs,     // accepts the stop control, then stays stop-pending with a checkpoint that never moves
};

namespace detail
{
inline Behaviour g_behaviour = Behaviour::Stops;
inline SERVICE_STATUS_HANDLE g_statusHandle = NULL;
inline HANDLE g_stopEvent = NULL;

inline void ReportState(DWORD state, DWORD waitHint = 0)
{
    SERVICE_STATUS status;
    memset(&status, 0, sizeof(status));
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING && g_behaviour != Behaviour::Refuses ? SERVICE_ACCEPT_STOP : 0;
    status.dwCheckPoint = state == SERVICE_STOP_PENDING ? 1 : 0;
    status.dwWaitHint = waitHint;
    SetServiceStatus(g_statusHandle, &status);
}

inline DWORD WINAPI HandleControl(DWORD control, DWORD, void*, void*)
{
    if (control != SERVICE_CONTROL_STOP)
        return NO_ERROR;
    if (g_behaviour == Behaviour::Hangs)
    {
        ReportState(SERVICE_STOP_PENDING, 500);
        return NO_ERROR;
    }
    ReportState(SERVICE_STOP_PENDING, 3000);
    SetEvent(g_stopEvent);
    return NO_ERROR;
}

inline void WINAPI ServiceMain(DWORD argc, char** argv)
{
    g_statusHandle = RegisterServiceCtrlHandlerExA(argc > 0 ? argv[0] : "", HandleControl, NULL);
    if (!g_statusHandle)
        return;
    g_stopEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    ReportState(SERVICE_RUNNING);
    WaitForSingleObject(g_stopEvent, INFINITE);
    ReportState(SERVICE_STOPPED);
}
}

// Hands the thread to the service manager until the service has stopped: the program's exit code.
inline int Run(Behaviour behaviour)
{
    detail::g_behaviour = behaviour;
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, detail::ServiceMain}, {NULL, NULL}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
}
