#pragma once
// The settings backup file (".svb"): the start types of all services, the values of the four Run
// keys, the registered browser helper objects and the browser toolbar entries, as text in the
// ANSI code page with CR LF line ends. Four sections, always written in this order, each framed
// by its header line before and after its entries (an empty section is its header line twice):
//
//     [Service]             "%s=%d"    service key name, start type
//     [AutoRun-Registry]    "%d%s=%s"  location digit, value name, value data (no separator
//                                      between the digit and the name)
//     [BHO]                 "%s"       helper object key name
//     [Toolbar]             "%s"       toolbar value name (names holding "{" only)
//
// The format carries no value types and is read by other versions of the program: keep it.
// Every line a writer makes stays within what the reader takes (BACKUP_LINE_LIMIT); an entry
// that cannot be written so that it reads back the same is left out and counted, never allowed
// to end its key's listing.
//
// Restoring reads sections in file order and only adds or overwrites: what exists now but not
// in the file is left alone. Names from a file never leave their key (no "\" in service or
// helper object names). User-interface thread; nothing here shows a message.

#include <windows.h>

#include "base/lineio.h"

enum SettingsSection
{
    SECTION_SERVICE,
    SECTION_AUTORUN,
    SECTION_BHO,
    SECTION_TOOLBAR,
    SECTION_COUNT
};

enum
{
    // The line buffer of the reader: a line of this many bytes before its line feed (its carriage
    // return counted) is too long and is skipped whole.
    BACKUP_LINE_LIMIT = 1024
};

// "[Service]", "[AutoRun-Registry]", "[BHO]", "[Toolbar]".
const char* SectionHeader(SettingsSection section);

// Registry places of the sections.
extern const char kServicesKey[];   // HKEY_LOCAL_MACHINE
extern const char kBhoKey[];        // HKEY_LOCAL_MACHINE
extern const char kToolbarKey[];    // HKEY_LOCAL_MACHINE

// The Run keys of the "[AutoRun-Registry]" section, in the order they are written.
struct AutoRunLocation
{
    int digit;
    HKEY root;
    const char* path;
};
enum { AUTORUN_LOCATION_COUNT = 4 };
extern const AutoRunLocation kAutoRunLocations[AUTORUN_LOCATION_COUNT];
// The location of a digit character ('0', '1', '3', '4'), or NULL.
const AutoRunLocation* FindAutoRunLocation(char digit);

// What a backup wrote.
struct BackupTally
{
    int saved;           // entry lines written
    int unsaved;         // entries that exist but could not be put into the file
    BOOL writeFailed;    // a write to the file failed: the file is incomplete
};

// What a restore did.
struct RestoreTally
{
    int entries;    // entry lines met in known sections
    int failed;     // of these: unreadable, unsafe, or their registry write failed
    int sections;   // known section headers met: none, and the file held nothing to restore
};

// Section writers: header line, entries, header line. Each adds to the tally.
void WriteServiceSection(HANDLE file, BackupTally* tally);
void WriteAutoRunSection(HANDLE file, BackupTally* tally);
void WriteBhoSection(HANDLE file, BackupTally* tally);
void WriteToolbarSection(HANDLE file, BackupTally* tally);
// The four sections in their order.
void WriteSettingsBackup(HANDLE file, BackupTally* tally);

// The lines of an open backup file for the readers: whole lines without their line end. The
// file ends at the end of its data or at an empty line. A line too long for the reader's buffer
// is reported as such and its rest is swallowed, so no piece of it is read as a line of its own.
class CBackupLineSource
{
public:
    explicit CBackupLineSource(HANDLE file);
    CBackupLineSource(const CBackupLineSource&) = delete;
    CBackupLineSource& operator=(const CBackupLineSource&) = delete;

    enum Kind
    {
        LINE_END,    // end of the file (or an empty line)
        LINE_TEXT,   // Text() holds the line: no line feed, no carriage return before it
        LINE_BAD     // too long, or holding a zero byte: not a line of this format
    };
    Kind Next();
    // The last line again at the next call (a section reader met the next section's header).
    void PutBack() { m_putBack = true; }
    const char* Text() const { return m_line; }

private:
    Kind Read();
    void SkipRestOfLine();

    CLineReader m_reader;
    char m_line[BACKUP_LINE_LIMIT + 1];
    Kind m_last;
    bool m_putBack;
};

// The section whose header this line is (compared without regard to case), or SECTION_COUNT.
SettingsSection MatchSectionHeader(const char* line);

// Section readers: from after the header line up to and with the closing line. A section that
// lacks its closing line ends at the end of the file or where another section's header begins
// (that header is left for the caller).
void ReadServiceSection(CBackupLineSource& lines, RestoreTally* tally);
void ReadAutoRunSection(CBackupLineSource& lines, RestoreTally* tally);
void ReadBhoSection(CBackupLineSource& lines, RestoreTally* tally);
void ReadToolbarSection(CBackupLineSource& lines, RestoreTally* tally);
// Reads the whole file: each section's reader where its header appears; other lines are skipped.
void RestoreSettingsBackup(HANDLE file, RestoreTally* tally);
// Whether any line of the open file is one of the four section headers (the file is read from
// where it stands to its end).
BOOL HasSettingsSection(HANDLE file);
