#pragma once
// The repairs: every change a detail page, the Fix LSP dialog, the hosts editor or a cleaner makes
// to the machine goes through one of these functions, never straight to the system. Each writes
// what it is about to change into the undo journal first (repair/journal.h); a change whose
// record cannot be written is not made (REPAIR_NOT_RECORDED).
//
// Each function does one change and says how it went in a RepairResult: `outcome` tells which
// step stopped it, `error` carries the system's error code of that step (GetLastError, or the
// code the API returned), so that a page can show the user exactly what was refused.
// All run on the user-interface thread of the detail sheet.

#include <winsock2.h>
#include <windows.h>

enum RepairOutcome
{
    REPAIR_DONE = 0,        // the change was made
    REPAIR_NO_MANAGER,      // the service manager could not be opened
    REPAIR_NOT_OPENED,      // the object (process, service, key, library) could not be opened
    REPAIR_REFUSED,         // the system refused the change
    REPAIR_TIMED_OUT,       // asked for, but not finished within the wait (a service stop)
    REPAIR_PROTECTED,       // refused here: ending it would bring the machine or the program down
    REPAIR_UNAVAILABLE,     // the system has no such function
    REPAIR_NOT_RECORDED     // not made: its record for undo could not be written
};

// The error of REPAIR_NOT_RECORDED (a code of our own, bit 29 set), which RepairErrorText turns
// into a sentence.
enum : DWORD
{
    REPAIR_ERROR_NOT_RECORDED = 0x20005E01
};

struct RepairResult
{
    RepairOutcome outcome;
    DWORD error;   // 0 when done

    bool Done() const { return outcome == REPAIR_DONE; }
};

// ---- Registry --------------------------------------------------------------------------------

// Deletes one value of an existing key (opened with full access).
RepairResult RepairDeleteRegValue(HKEY root, const char* path, const char* name);
// Deletes a key with all its subkeys and values, depth first. A subkey that cannot be deleted is
// passed over and the rest are still deleted; REPAIR_REFUSED then carries the error of the
// failing step (ERROR_ACCESS_DENIED for the key that keeps it), ERROR_FILE_NOT_FOUND when there
// was no such key.
RepairResult RepairDeleteRegTree(HKEY root, const char* path);
// Writes one value into an existing key (opened with full access; the key is not created).
RepairResult RepairSetRegValue(HKEY root, const char* path, const char* name, DWORD type, const void* data,
                               DWORD size);
RepairResult RepairSetRegDword(HKEY root, const char* path, const char* name, DWORD value);
// Writes one value, creating the key (and missing parents) first when it does not exist yet;
// REPAIR_NOT_OPENED when the key can be neither opened nor created with full access.
RepairResult RepairCreateRegValue(HKEY root, const char* path, const char* name, DWORD type, const void* data,
                                  DWORD size);
// Makes the key `name` below the existing key at parentPath (opened with full access); an existing
// one is left as it is. `name` must be one key name, as for RepairDeleteRegKey.
RepairResult RepairCreateRegKey(HKEY root, const char* parentPath, const char* name);
// Deletes the key `name` below the existing key at parentPath (opened with full access) with
// RegDeleteKeyA, which on the NT family removes only a key without subkeys. `name` must be one
// key name: an empty name or one with a backslash is refused (ERROR_INVALID_NAME) before
// anything is opened, so that no other key can be reached through it.
RepairResult RepairDeleteRegKey(HKEY root, const char* parentPath, const char* name);
// RepairDeleteRegTree of the key `name` below the existing key at parentPath (opened with full
// access); `name` must be one key name, as for RepairDeleteRegKey. REPAIR_REFUSED carries the
// registry's error (ERROR_FILE_NOT_FOUND: there was no such key).
RepairResult RepairDeleteRegKeyTree(HKEY root, const char* parentPath, const char* name);

// ---- Files -----------------------------------------------------------------------------------

// Deletes the file: with the journal on, it is moved into the quarantine (repair/journal.h).
RepairResult RepairDeleteFile(const char* path);
// Sets a file's attributes (FILE_ATTRIBUTE_NORMAL clears read-only, hidden and system).
RepairResult RepairSetFileAttributes(const char* path, DWORD attributes);
// Gives a file new content (making it when there is none): the bytes go to "PATH.sentrova-new"
// beside it, which then takes the file's place (its attributes kept), so that a failure never
// leaves half a file. REPAIR_NOT_OPENED: the file cannot be read for its record (a sharing
// violation: another program holds it); its content is untouched.
RepairResult RepairReplaceFile(const char* path, const void* data, DWORD size);

// ---- Reference component ---------------------------------------------------------------------

// Tells the reference component (g_pReference) that the DLL is normal: later checks, also of
// later runs, do not report it. REPAIR_UNAVAILABLE without a component; REPAIR_REFUSED carries
// the HRESULT the component returned.
RepairResult RepairAddNormalModule(const char* dllPath);

// ---- Telling the user ------------------------------------------------------------------------

// The system's text for an error code (a Win32 error or an HRESULT) followed by the code:
// "Access denied. (error 5)", "Invalid parameter. (error 0x80070057)"; just "Error 223" for a
// code the system has no text for.
void RepairErrorText(DWORD error, char* text, size_t size);

// What the user is told of a change not made because its record could not be written
// (REPAIR_NOT_RECORDED in the change's own RepairResult): a page's own failure text would blame
// the system.
const char* NotRecordedMessage();

// ---- Processes -------------------------------------------------------------------------------

// Whether ending this process must be refused: the program's own process, or one of the
// processes Windows cannot live without (session manager, Windows subsystem, logon process,
// service manager, local security authority), recognised by their image in the system folder -
// a program elsewhere that merely calls itself "csrss.exe" is not one of them.
BOOL IsProtectedProcess(DWORD processId);
// The same test on an image path (as the system reports it) and a process id.
BOOL IsProtectedImage(const char* imagePath, DWORD processId);

// What the user is told when a page refuses to end a protected process (caption "Prompt").
const char* ProtectedProcessMessage(DWORD processId);

// Opens the process with all access rights and ends it with exit code 0. REPAIR_NOT_OPENED
// carries OpenProcess's error (6, invalid handle, for a process that has ended), REPAIR_REFUSED
// TerminateProcess's; a protected process is not touched (REPAIR_PROTECTED).
RepairResult RepairEndProcess(DWORD processId);

// ---- Services --------------------------------------------------------------------------------

// Sends the stop control and waits until the service has stopped: at most
// SERVICE_STOP_WAIT_MS, and no longer than the service's own wait hint while its checkpoint
// does not move (a service that stays stop-pending without progress is stuck).
// REPAIR_REFUSED: the control was refused; REPAIR_TIMED_OUT: the service did not stop in time.
enum { SERVICE_STOP_WAIT_MS = 30000 };
RepairResult RepairStopService(const char* serviceName);
// Changes the start type only (type and error control unchanged): 2 automatic, 3 on demand...
RepairResult RepairSetServiceStartType(const char* serviceName, DWORD startType);

// ---- Shares ----------------------------------------------------------------------------------

// Deletes a share of the local machine with NetShareDel from "Netapi32" (NT family, UTF-16
// name) or "Svrapi" (9x family, ANSI name), loaded by name. REPAIR_UNAVAILABLE when the library
// or the function is missing; REPAIR_REFUSED carries the status NetShareDel returned.
RepairResult RepairDeleteShare(const char* shareName);

// The share calls of "Netapi32" (NT family) the repairs and their undo make, loaded once from the
// normal library search; NULL where the library or a function is missing. A test program may put
// its own functions into the table; nothing a user can set changes it.
struct ShareCalls
{
    DWORD(WINAPI* getInfo)(LPWSTR server, LPWSTR name, DWORD level, LPBYTE* buffer);
    DWORD(WINAPI* add)(LPWSTR server, DWORD level, LPBYTE buffer, LPDWORD parameterError);
    DWORD(WINAPI* del)(LPWSTR server, LPWSTR name, DWORD reserved);
    DWORD(WINAPI* freeBuffer)(LPVOID buffer);
};
ShareCalls& ShareApi();

// ---- Winsock provider catalogue --------------------------------------------------------------

// The catalogue calls the repairs make. The program fills the table from the system once;
// a test program may put its own functions into it, to stand in for calls that Wine only
// pretends to make (WSCDeinstallProvider and WSCWriteProviderOrder do nothing there). Nothing
// a user can set changes it.
struct CatalogueCalls
{
    int(WSAAPI* enumProtocols)(LPINT protocols, LPWSAPROTOCOL_INFOW buffer, LPDWORD bufferLength, LPINT error);
    int(WSAAPI* getProviderPath)(LPGUID providerId, LPWSTR path, LPINT pathLength, LPINT error);
    int(WSAAPI* deinstallProvider)(LPGUID providerId, LPINT error);
    // Windows XP has it in "sporder.dll", later systems in "ws2_32.dll"; NULL when neither has it.
    int(WSAAPI* writeProviderOrder)(LPDWORD catalogEntryIds, DWORD count);
    // Only an undo calls it, to put back a provider a repair removed.
    int(WSAAPI* installProvider)(LPGUID providerId, const WCHAR* path, LPWSAPROTOCOL_INFOW entries, DWORD count,
                                 LPINT error);
};
CatalogueCalls& CatalogueApi();

// Removes every catalogue entry with this provider id. REPAIR_REFUSED carries the Winsock error.
RepairResult RepairDeinstallProvider(const GUID& providerId);
// Makes this the catalogue order (catalogue entry ids, every entry once).
RepairResult RepairWriteProviderOrder(DWORD* catalogEntryIds, DWORD count);
