// Test helper: a Win32 service of its own process that runs until it is told to stop.
// Arguments on its command line are ignored (tests use them to make the configuration long).
#include <windows.h>

#include <string.h>

namespace
{
SERVICE_STATUS_HANDLE g_statusHandle = NULL;
HANDLE g_stopEvent = NULL;

void ReportState(DWORD state)
{
    SERVICE_STATUS status;
    memset(&status, 0, sizeof(status));
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(g_statusHandle, &status);
}

DWORD WINAPI HandleControl(DWORD control, DWORD, void*, void*)
{
    if (control == SERVICE_CONTROL_STOP)
    {
        ReportState(SERVICE_STOP_PENDING);
        SetEvent(g_stopEvent);
    }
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

int main()
{
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {NULL, NULL}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
