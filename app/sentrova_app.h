#pragma once
// The application object: prepares the process before any window shows and releases it at the end.

#include "fw/winapp.h"

class CSentrovaApp : public CWinApp
{
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

// The last steps of start-up: makes the main frame the application's main window (its creation
// shows the splash), takes away its caption, border and menu, and shows it. FALSE when the
// frame could not be made.
BOOL CreateMainWindow(CWinApp* app);
