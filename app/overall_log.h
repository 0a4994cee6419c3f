#pragma once
// The overall log "overall.log": its header, and reading the time of the last run back.

#include <windows.h>

class IScanPanel;

extern const char kOverallLogName[];   // "overall.log"
extern const char kMakerWebSite[];
extern const char kMakerSupportMail[];

// Creates "overall.log" (no sharing, replacing any old one), writes the nine header lines and
// leaves it open. The handle is also stored in the panel's m_hLog, after closing the one there.
// Returns INVALID_HANDLE_VALUE when the file cannot be created; the run goes on without it.
HANDLE WriteLogHeader(IScanPanel* panel);

// Reads the "Log created time :" line of the header into out (a zeroed 260-byte buffer):
// the text after the first ":" up to the line end, i.e. " 2004-5-6 7:8:9".
// Returns 1 when the log could be opened (out may stay empty), 0 otherwise.
int ReadLastScanTime(char* out);

// The operating-system name of the header: "98/Me", "NT", "2000", "XP" or empty.
void GetLogOsName(char* out, size_t size);
