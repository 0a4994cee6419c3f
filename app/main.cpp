/*
 * Passes the static application object and the show command to FwWinMain.
 */
#include <windows.h>

#include "app/sentrova_app.h"

static CSentrovaApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    return FwWinMain(&theApp, instance, showCommand);
}
