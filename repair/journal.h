#pragma once
// The undo journal: before a repair changes anything, it writes what it is about to change (a
// before-image) into the journal of this run, so that the Backup Centre can undo it later.
//
// One journal per process (the program, and the cleaner component, which has its own copy of
// the repair layer), made on the first change: "backup\Repairs-YYYY-MM-DD-HH-MM-SS-PID.txt"
// under the current directory. Files a repair deletes are moved into "backup\Quarantine" instead
// ("<journal name>-<n>.bin"), and the previous content of a file it rewrites is copied there.
// The line layout is in the README ("The undo journal"). A record that cannot be written stops
// its change: the repair is not made. Every write ends with a seal line (journal_seal.h) over all
// the journal's bytes before it, so that no one but this installation's program can write or
// change a journal that will be undone without asking.
//
// The writer runs on the thread that makes the repairs (the user-interface thread of the detail
// sheet, or the cleaner's run); it is not meant for two threads at once.

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

// Every Journal... writer returns FALSE when its record could not be written; the caller then
// leaves the machine alone and calls JournalVoid. A change is begun with JournalBegin (its kind,
// one word) and its records follow.
BOOL JournalBegin(const char* kind);
// The change just begun was not made (it failed, or a record was missing): undo skips it.
void JournalVoid();
// The value as it is now: "Value" with its type and bytes, or "NoValue" when there is none.
// `opened` is the key at path when the caller has it open already, else NULL.
BOOL JournalRegValue(HKEY opened, HKEY root, const char* path, const char* name);
// The key with everything below it ("Key" for each key, "Value" for each value); a missing key
// writes nothing (the change will then fail by itself).
BOOL JournalRegTree(HKEY root, const char* path);
// Each level of path that does not exist yet, deepest first ("NoKey"): undo removes the keys a
// change created.
BOOL JournalMissingKeys(HKEY root, const char* path);
// Moves the file into the quarantine ("File"): this is how a repair deletes a file. *error gets
// the system's error when FALSE.
BOOL JournalMoveToQuarantine(const char* path, DWORD* error);
// Copies the file's present content into the quarantine ("Content") before it is rewritten; a
// file that does not exist yet writes "NoContent".
BOOL JournalSaveContent(const char* path, DWORD* error);
BOOL JournalFileAttributes(const char* path);
BOOL JournalService(const char* name);
BOOL JournalProviderOrder();
// The provider's catalogue entries and library path ("Provider"), which undo installs again; only
// its id when the catalogue cannot tell them.
BOOL JournalProvider(const GUID& providerId);
// The share as NetShareGetInfo gives it ("Share" with its type, permissions, uses, remark and
// path), which undo creates again; only its name when the system tells no more (then it cannot
// be undone).
BOOL JournalShare(const char* name);
// A record of something that cannot be undone ("Process", "Provider", "Normal"): the
// fields are written as they are given (texts already quoted with JournalQuote).
BOOL JournalNote(const std::string& line);

// A text as a journal field: in quotation marks, with "%", the quotation mark and control
// characters written as "%" and two hexadecimal digits.
std::string JournalQuote(const std::string& text);

// Whether repairs write the journal (on unless a benchmark turns it off to measure its cost).
void SetJournalEnabled(BOOL enabled);
BOOL IsJournalEnabled();
// Makes this process's journal now, when there is none yet (FALSE: it cannot be made, so no
// change could be): for a caller about to make several changes, such as a cleaner's run.
BOOL JournalReady();
// The number of changes this process's journal holds (those voided not counted).
int JournalChangeCount();
// Removes this process's journal again when it holds no change.
void DiscardJournalIfEmpty();
// The path of this process's journal; "" before the first change.
const char* CurrentJournalPath();
// Forgets the journal of this process, so that the next change starts a new one (tests).
void CloseCurrentJournal();
// Called after each change this process's journal records or voids, on the thread that makes the
// repairs, so that a list of journals can follow at once; NULL for none.
typedef void (*JournalListener)(void* context);
void SetJournalListener(JournalListener listener, void* context);

// ---- Reading and undoing ---------------------------------------------------------------------

// Whether the file at path is a journal (by its first line); *changes gets the number of changes
// it holds.
BOOL ReadJournalSummary(const char* path, int* changes);
// Whether the file is a journal, from its first line alone (what ReadJournalSummary also checks).
BOOL IsJournalFile(const char* path);
// Whether the file is a journal of the older format, which carries no seal.
BOOL IsUnsealedJournal(const char* path);
// Whether any line of the file starts as a journal's lines do (a change, a record, a seal, the
// head): a journal whose first line was damaged is still a journal, to be refused as such.
BOOL HasJournalLines(const char* path);

struct JournalUndoReport
{
    int changes = 0;                     // changes the journal holds
    int failed = 0;                      // changes that could not be undone (wholly or in part)
    int undone = 0;                      // changes put back whole
    int badLine = 0;                     // the first line that is not a valid record; 0 when none
    std::vector<std::string> failures;   // one text per record that could not be undone
};

// Checks the whole journal at path (its seal, syntax, every key inside the registry places, every
// file path a full local path, the hosts file as the only file rewritten, each quarantine copy
// present); on any bad line nothing is changed and FALSE comes back with report->badLine set
// (1 when the file cannot be read at all). Otherwise undoes the changes newest first and
// returns TRUE. A journal of the older, unsealed format is refused (line 1) unless the user
// confirmed it (unsealedConfirmed), and then only its registry value and key records are taken.
BOOL UndoJournalFile(const char* path, JournalUndoReport* report, BOOL unsealedConfirmed = FALSE);
