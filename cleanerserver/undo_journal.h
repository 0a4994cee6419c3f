#pragma once
// What a cleaner run removes, saved before it is removed, so that the run can be undone.
//
// Each run that changes anything gets a folder of its own in the "backup" folder of the current
// directory, "backup\Cleaner-ID-YYYY-M-D-H-M-S" (a folder, so that the Backup Centre, which lists
// the settings backup files there, does not take it for one). It holds "undo.txt", a text file of
// records written before each change, and copies of deleted files ("file-1.bin", ...). The format
// is in docs/CLEANERS.md; in short, one record per line, fields separated by blanks, texts in
// quotation marks (a quotation mark inside written twice), numbers in decimal, bytes and times in
// hexadecimal:
//
//   Sentrova-Undo: 1
//   Cleaner: 1042 "Bob's cleaner" "bob.scl"
//   Action 7 DeleteValue
//   Value "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run" "EvilRun" 1 433a5c...00
//   Action 8 DeleteFile
//   File "C:\Evil\evil.exe" "file-1.bin" 00000020 01DAB3C2E0A1F000 01DAB3C2E0A1F000 01DAB3C2E0A1F000
//
// Undo goes through the actions newest first and puts back what each one saved.

#include <windows.h>

#include <string>

#include "base/handles.h"
#include "cleaner/ICustomizedCleaner.h"
#include "cleanerserver/cleaner_file.h"

class CUndoJournal
{
public:
    // Makes the run's folder under "backup" (making "backup" when there is none) and starts
    // "undo.txt" in it. FALSE when either cannot be made: the run must then change nothing.
    BOOL Create(const CCleaner& cleaner, const char* fileName);
    const std::string& Folder() const { return m_folder; }
    // Whether any record besides the head was written.
    bool HasRecords() const { return m_records > 0; }
    // Removes the folder of a run that saved nothing.
    void DiscardIfEmpty();

    // Each Save... writes one record and returns FALSE when it could not be written; the caller
    // then leaves the thing it would remove alone.
    BOOL BeginAction(const CCleanerAction& action);
    BOOL SaveValue(HKEY root, const std::string& path, const std::string& name, DWORD type, const BYTE* data,
                   DWORD size);
    // The value did not exist: undo deletes the one the action wrote.
    BOOL SaveNoValue(HKEY root, const std::string& path, const std::string& name);
    BOOL SaveKey(HKEY root, const std::string& path);
    // Copies the file into the run's folder with its attributes and times.
    BOOL SaveFile(const std::string& path, DWORD* error);
    BOOL SaveService(const std::string& name, DWORD startType, bool running);
    BOOL SaveHostsLine(const std::string& hostsPath, size_t index, const std::string& original, bool removed,
                       const std::string& replacement);
    // A process cannot be brought back; the record says which one ended.
    BOOL SaveProcess(const std::string& path, DWORD processId);

private:
    BOOL Write(const std::string& record);

    CHandle m_file;
    std::string m_folder;
    int m_copies = 0;
    int m_records = 0;
};

// A text as a record field: in quotation marks, a quotation mark inside written twice.
std::string QuoteField(const std::string& text);

struct CUndoCounts
{
    int restored;
    int failed;
};

// Puts back what the run saved in runFolder, newest action first, and reports each step (and a
// last line with the counts) through progress, which may be NULL. FALSE when "undo.txt" cannot
// be read or is not well formed: then nothing is changed.
BOOL UndoCleanerRun(const char* runFolder, CleanerProgressFn progress, CUndoCounts* counts);
