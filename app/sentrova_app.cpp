#include "app/sentrova_app.h"

#include <winsock2.h>
#include <objbase.h>
#include <string.h>

#include "app/globals.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "app/unattended.h"
#include "app/unattended_options.h"
#include "app/working_folder.h"
#include "fw/framewnd.h"
#include "reference/IReference.h"
#include "res/resource.h"

BOOL CSentrovaApp::InitInstance()
{
    // A script's or a scheduled task's command line: no window at all, and an exit code that says
    // what the scan found.
    const char* arguments = ProgramArguments(GetCommandLineA());
    if (IsUnattendedArguments(arguments))
    {
        m_nExitCode = RunUnattendedScan(arguments);
        return FALSE;
    }

    SelectWorkingFolder();
    switch (ParseMaintenanceOption(GetCommandLineA()))
    {
    case MAINTENANCE_CLEAN:
        DeleteWorkingFiles();
        return FALSE;
    case MAINTENANCE_QUIT:
        return FALSE;
    case MAINTENANCE_NONE:
        break;
    }

    // Before COM starts, so the component below is loaded from the new file. A per-user working
    // folder holds no library that COM loads: a library swapped in there would never be used.
    if (!WorkingFolderIsPerUser())
        InstallDownloadedReference();
    CoInitialize(NULL);
    if (!CreateComponents())
        return FALSE;
    if (!AfxSocketInit())
    {
        AfxMessageBox(IDS_SOCKETS_INIT_FAILED);
        return FALSE;
    }

    memset(g_szRefVersion, 0, sizeof(g_szRefVersion));
    g_pReference->GetVersion(g_szRefVersion);

    AfxEnableControlContainer();
    Enable3dControls();
    SetRegistryKey("Local AppWizard-Generated Applications");

    return CreateMainWindow(this);
}

BOOL CreateMainWindow(CWinApp* app)
{
    CMainFrame* frame = new CMainFrame;
    app->m_pMainWnd = frame;
    frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, NULL);
    // A frame whose creation failed has deleted itself and is no longer the main window.
    CWnd* mainWindow = AfxGetMainWnd();
    if (!mainWindow || !mainWindow->m_hWnd)
        return FALSE;
    mainWindow->ModifyStyle(WS_CAPTION, 0);
    mainWindow->ModifyStyle(WS_BORDER, 0);
    ::SetMenu(mainWindow->m_hWnd, NULL);
    mainWindow->ShowWindow(SW_SHOW);
    mainWindow->UpdateWindow();
    return TRUE;
}

int CSentrovaApp::ExitInstance()
{
    ReleaseComponents();
    CoUninitialize();
    return CWinApp::ExitInstance();
}
