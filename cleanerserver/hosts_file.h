#pragma once
// The system's hosts file as a list of lines, for the cleaner action that removes an entry and
// for putting removed lines back. Saving goes through the repair functions (RepairReplaceFile):
// a new file beside the old one takes its place, so that a failed save never leaves half a file.

#include <windows.h>

#include <string>
#include <vector>

enum { HOSTS_MAX_BYTES = 32 * 1024 * 1024 };

// "%WINDIR%\system32\drivers\etc\hosts" (on Windows 9x "%WINDIR%\hosts").
std::string HostsFilePath();

class CHostsText
{
public:
    // FALSE with the system's error in *error (ERROR_FILE_TOO_LARGE past HOSTS_MAX_BYTES).
    BOOL Load(const std::string& path, DWORD* error);
    BOOL Save(DWORD* error) const;

    // The lines without their line ends. Each line keeps its own line end (CR LF, LF, or none
    // for a last line without one): saving changes no line but those changed here.
    const std::vector<std::string>& Lines() const { return m_lines; }
    void SetLine(size_t index, const std::string& text) { m_lines[index] = text; }
    // Takes the line out with its line end; a last line without one leaves the line before it
    // without one too, as the file ended.
    void EraseLine(size_t index);

private:
    std::string m_path;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_ends;
};

// Takes host out of one hosts line. FALSE when the line does not map it (comments, blank lines
// and other names). Otherwise *replacement is the line without that name, and *removed says that
// no name is left, so the whole line goes.
BOOL RemoveHostFromLine(const std::string& line, const std::string& host, std::string* replacement, bool* removed);
