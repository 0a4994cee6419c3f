#pragma once
// A customized cleaner file ("NAME.scl"): the makers' list of what to remove from one
// installation, read and checked as a whole before anything runs. The format is in
// docs/CLEANERS.md; in short:
//
//   Sentrova-Cleaner: 1
//   Id: 1042
//   Name: Bob's cleaner
//   Installation: {8C1E3B8E-5A0B-4C6F-9E2D-1F0A4B7C3D21}
//   Made: 2026-05-04
//
//   DeleteValue "HKLM\Software\Microsoft\Windows\CurrentVersion\Run" "EvilRun"
//   DeleteKey "HKCU\Software\EvilCorp"
//   ...
//
// ParseCleaner accepts a cleaner only when every line is well formed and every action names a
// place its kind may change; the first fault rejects the whole cleaner and names its line.
// Plain functions without shared state.

#include <windows.h>

#include <string>
#include <vector>

#include "cleaner/ICustomizedCleaner.h"

enum
{
    CLEANER_MAX_BYTES = 1024 * 1024,   // a cleaner of a thousand long actions fits easily
    CLEANER_MAX_LINE = 1024,           // bytes of one line, without its line end
    CLEANER_MAX_ACTIONS = 1000,
    CLEANER_MAX_PATH = MAX_PATH - 1,   // characters of a file path or a registry key path
    CLEANER_VALID_DAYS = 30            // a cleaner runs up to this many days after it was made
};

enum CleanerActionKind
{
    ACTION_DELETE_VALUE,          // "DeleteValue" KEY VALUE-NAME
    ACTION_DELETE_KEY,            // "DeleteKey" KEY (with all its subkeys)
    ACTION_DELETE_FILE,           // "DeleteFile" PATH
    ACTION_END_PROCESS,           // "EndProcess" PATH (every process running that image)
    ACTION_STOP_SERVICE,          // "StopService" NAME START-TYPE ("disabled" or "demand")
    ACTION_RESTORE_ASSOCIATION,   // "RestoreAssociation" TYPE (exefile, txtfile, ...)
    ACTION_REMOVE_HOSTS_ENTRY     // "RemoveHostsEntry" HOST-NAME
};

// The action's keyword as the file spells it.
const char* ActionKeyword(CleanerActionKind kind);

struct CCleanerAction
{
    CleanerActionKind kind;
    int line;             // where the file says it (1-based)
    HKEY root;            // registry actions: the root key
    std::string target;   // key path below the root, file path, service name, file type or host name
    std::string name;     // DeleteValue: the value name ("" is the key's default value)
    DWORD startType;      // StopService: SERVICE_DISABLED or SERVICE_DEMAND_START
};

// A day as a number (days since 1 January 1601), so that dates compare and add as numbers.
typedef LONG CleanerDay;
CleanerDay DayOf(const SYSTEMTIME& date);
CleanerDay TodayUtc();
// "YYYY-MM-DD" into a 11-byte buffer.
void FormatDay(CleanerDay day, char* text, size_t size);

struct CCleaner
{
    LONG id;                                      // the makers' identifier, 1 or more
    char name[CLEANER_NAME_SIZE];                 // display name, at most 14 characters
    char installation[CLEANER_INSTALL_ID_MAX + 1];  // "{...}" of the installation it was made for
    CleanerDay made;
    std::vector<CCleanerAction> actions;
};

// Reads a whole cleaner. FALSE with a sentence naming the line in *error ("line 7: unknown
// action "Frob"") when anything is wrong; *cleaner is then incomplete and must not be used.
BOOL ParseCleaner(const char* bytes, size_t size, CCleaner* cleaner, std::string* error);

// Whether text is an identifier in the form "{8C1E3B8E-5A0B-4C6F-9E2D-1F0A4B7C3D21}".
BOOL IsGuidText(const char* text);

// The registry root of a key path's first part ("HKLM" or "HKEY_LOCAL_MACHINE", ...), or NULL.
HKEY RegistryRootOf(const char* name);
// The short name of a root key ("HKLM"), for messages and saved copies.
const char* RegistryRootName(HKEY root);
