#pragma once
// The application object: prepares the process before any window shows and releases it at the end.

#include "fw/winapp.h"

class CSentrovaApp : public CWinApp
{
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};
