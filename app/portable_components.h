#pragma once
// Components of a copy that was unpacked (the portable zip) rather than installed: nobody
// registered them, but they lie beside the program.

#include <objbase.h>

// Loads `libraryName` from the folder of Sentrova.exe (never from the current directory or the
// search path) and creates the class through its DllGetClassObject. The library stays loaded for
// the process's life. REGDB_E_CLASSNOTREG when there is no such library or it does not serve the
// class.
HRESULT CreateComponentBesideProgram(const char* libraryName, REFCLSID clsid, REFIID iid, void** object);
