/*
 * Reads the hosts file into lines, keeping each line's end apart, so that saving it back touches
 * only the lines that changed. It also takes one host name out of one line. CHostsText::Load fills
 * two parallel vectors, one of lines and one of line ends. Save joins them back together and hands
 * the bytes to RepairReplaceFile. EraseLine removes from both vectors at once, so they stay the
 * same length. RemoveHostFromLine works on text only and leaves writing the result to the caller.
 */
#include "cleanerserver/hosts_file.h"

#include "base/hosts_path.h"
#include "base/lineio.h"
#include "repair/repair.h"

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size())
    {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        size_t start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        if (at > start)
            words.push_back(text.substr(start, at - start));
    }
    return words;
}
}

std::string HostsFilePath()
{
    char path[MAX_PATH] = {0};
    // An empty path when the system path cannot be found.
    return GetHostsFilePath(path, sizeof(path)) ? std::string(path) : std::string();
}

BOOL CHostsText::Load(const std::string& path, DWORD* error)
{
    m_path = path;
    // Both vectors are cleared before reading, so a failed load leaves no lines from an earlier
    // file.
    m_lines.clear();
    m_ends.clear();
    std::string bytes;
    if (!ReadWholeFile(path.c_str(), FILE_SHARE_READ, HOSTS_MAX_BYTES, &bytes, error))
        return FALSE;
    size_t start = 0;
    while (start < bytes.size())
    {
        size_t end = bytes.find('\n', start);
        bool terminated = end != std::string::npos;
        if (!terminated)
            end = bytes.size();
        size_t length = end - start;
        // The CR of a CR LF goes into the line end, not the line: "a\r\nb" gives lines "a" and "b"
        // with ends "\r\n" and "". A final LF makes no empty last line, because the loop stops at
        // the end of the bytes.
        if (terminated && length > 0 && bytes[start + length - 1] == '\r')
            --length;
        m_lines.push_back(bytes.substr(start, length));
        m_ends.push_back(terminated ? bytes.substr(start + length, end + 1 - start - length) : std::string());
        start = end + 1;
    }
    return TRUE;
}

BOOL CHostsText::Save(DWORD* error) const
{
    std::string bytes;
    for (size_t i = 0; i < m_lines.size(); ++i)
        bytes += m_lines[i] + m_ends[i];
    RepairResult written = RepairReplaceFile(m_path.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()));
    if (written.Done())
        return TRUE;
    *error = written.error ? written.error : static_cast<DWORD>(ERROR_WRITE_FAULT);
    return FALSE;
}

void CHostsText::EraseLine(size_t index)
{
    bool last = index + 1 == m_lines.size();
    // Example: for "a\nb" with index 1, the end of "a" is cleared, so the file still ends without
    // a line end.
    if (last && index > 0 && m_ends[index].empty())
        m_ends[index - 1].clear();
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    m_ends.erase(m_ends.begin() + static_cast<std::ptrdiff_t>(index));
}

BOOL RemoveHostFromLine(const std::string& line, const std::string& host, std::string* replacement, bool* removed)
{
    size_t hash = line.find('#');
    std::string entry = hash == std::string::npos ? line : line.substr(0, hash);
    std::string comment = hash == std::string::npos ? std::string() : line.substr(hash);
    std::vector<std::string> words = Words(entry);
    if (words.size() < 2)
        return FALSE;
    std::string kept = words[0];
    bool found = false;
    size_t names = 0;
    for (size_t i = 1; i < words.size(); ++i)
    {
        if (lstrcmpiA(words[i].c_str(), host.c_str()) == 0)
        {
            found = true;
            continue;
        }
        kept += " " + words[i];
        ++names;
    }
    if (!found)
        return FALSE;
    *removed = names == 0;
    *replacement = *removed ? std::string() : (comment.empty() ? kept : kept + " " + comment);
    return TRUE;
}
