// Test helper: a Win32 service of its own process whose answer to the stop control the test
// picks with the first argument of its command line:
//   page_service.exe stops     accepts the stop control and stops at once
//   page_service.exe refuses   accepts no control: the service manager refuses the stop
//   page_service.exe hangs     accepts the stop control, then stays stop-pending with a wait
//                              hint of 500 ms and a checkpoint that never moves
// A hanging service is ended by the test (its process), then deleted.
#include <windows.h>

#include <string.h>

namespace
{
enum class Behaviour { Stops, Refuses, Hangs };

Behaviour g_behaviour = Behaviour::Stops;
SERVICE_STATUS_HANDLE g_statusHandle = NULL;
HANDLE g_stopEvent = NULL;

void ReportState(DWORD state, DWORD waitHint = 0)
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

DWORD WINAPI HandleControl(DWORD control, DWORD, void*, void*)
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

void WINAPI ServiceMain(DWORD argc, char** argv)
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

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "refuses") == 0)
        g_behaviour = Behaviour::Refuses;
    else if (argc > 1 && strcmp(argv[1], "hangs") == 0)
        g_behaviour = Behaviour::Hangs;
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {NULL, NULL}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
