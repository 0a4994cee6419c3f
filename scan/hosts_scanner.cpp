#include "scan/hosts_scanner.h"

#include <string.h>

#include "base/handles.h"
#include "base/textout.h"
#include "base/buffered_writer.h"
#include "base/trace.h"

namespace
{
enum
{
    // A line is read into the 512-byte line buffer with its line feed after it, so its text may
    // take at most 510 bytes; a line of 511 bytes or more is over-long.
    HOSTS_LINE_LIMIT = HOSTS_LINE_SIZE - 1,
    HOSTS_READ_SIZE = 64 * 1024,
    // The longest log block and result line: address and name at their most.
    LOG_RECORD_MAX = 64 + HOSTS_ADDRESS_MAX + HOSTS_NAME_MAX,
    RESULT_RECORD_MAX = 8 + HOSTS_ADDRESS_MAX + HOSTS_NAME_MAX
};
static_assert(static_cast<int>(LOG_RECORD_MAX) <= static_cast<int>(CBufferedWriter::RESERVE_MAX) &&
                  static_cast<int>(RESULT_RECORD_MAX) <= static_cast<int>(CBufferedWriter::RESERVE_MAX),
              "a record must fit the room the writer gives");

const char kLoopbackAddress[] = "127.0.0.1";

// The address and the first host name of a line, as pieces of the line's text.
struct HostsEntry
{
    const char* address;
    size_t addressLength;   // at most 15
    const char* name;
    size_t nameLength;      // at most 255
};

// What each byte may be in a line, looked up once per byte: the parse is the scan's inner loop.
enum
{
    ADDRESS_CHAR = 1,   // a decimal digit or "."
    NAME_START = 2,     // "A" to "z", which takes in "[", "\\", "]", "^", "_" and the grave accent
    NAME_END = 4,       // a blank, a carriage return, the zero that ends the text, a line feed
    TEXT_END = 8        // a carriage return, the zero or the line feed: no host name after it
};

struct CharClasses
{
    unsigned char of[256];
};

constexpr CharClasses MakeCharClasses()
{
    CharClasses classes = {};
    for (int c = 0; c < 256; ++c)
    {
        unsigned char bits = 0;
        if ((c >= '0' && c <= '9') || c == '.')
            bits |= ADDRESS_CHAR;
        if (c >= 'A' && c <= 'z')
            bits |= NAME_START;
        if (c == ' ' || c == '\r' || c == 0 || c == '\n')
            bits |= NAME_END;
        if (c == '\r' || c == 0 || c == '\n')
            bits |= TEXT_END;
        classes.of[c] = bits;
    }
    return classes;
}

constexpr CharClasses kCharClasses = MakeCharClasses();

inline bool Is(char c, unsigned char charClass)
{
    return (kCharClasses.of[static_cast<unsigned char>(c)] & charClass) != 0;
}

// The end of a run of at most limit bytes from p that stays within the line.
inline const char* Bounded(const char* p, const char* end, size_t limit)
{
    return static_cast<size_t>(end - p) > limit ? p + limit : end;
}

// Eight bytes at a time: the searches below run over every byte of the file.
const UINT64 kEveryByte = 0x0101010101010101ULL;

inline UINT64 LoadWord(const char* p)
{
    UINT64 word;
    memcpy(&word, p, sizeof(word));
    return word;
}

// Non-zero when some byte of the word is zero (exact as to whether there is one, not which).
inline UINT64 ZeroByteIn(UINT64 word)
{
    return (word - kEveryByte) & ~word & (kEveryByte << 7);
}

// The first byte from p on, before last, where a host name stops (see NAME_END); last when there
// is none.
const char* FindNameEnd(const char* p, const char* last)
{
    for (; last - p >= static_cast<ptrdiff_t>(sizeof(UINT64)); p += sizeof(UINT64))
    {
        UINT64 word = LoadWord(p);
        if (ZeroByteIn(word) | ZeroByteIn(word ^ (kEveryByte * ' ')) | ZeroByteIn(word ^ (kEveryByte * '\r')) |
            ZeroByteIn(word ^ (kEveryByte * '\n')))
            break;
    }
    while (p < last && !Is(*p, NAME_END))
        ++p;
    return p;
}

// Takes the address and the first host name of one line, where it lies: its text runs from line
// up to its line feed or to end, whichever comes first; a zero byte ends it early, as it ends the
// text in a zero-filled line buffer. FALSE for a comment, a blank line and a line without a host
// name. Reading never passes the line feed: *stop tells where it stopped, before the line feed or
// at it, so that the caller looks for the line feed from there.
bool ParseHostsLine(const char* line, const char* end, HostsEntry* entry, const char** stop)
{
    const char* p = line;
    *stop = p;
    if (p < end && *p == '#')
        return false;
    while (p < end && *p == ' ')   // only blanks: a line indented with a tab has no address
        ++p;
    *stop = p;
    if (p < end && *p == '\r')
        return false;

    entry->address = p;
    for (const char* last = Bounded(p, end, HOSTS_ADDRESS_MAX); p < last && Is(*p, ADDRESS_CHAR);)
        ++p;
    entry->addressLength = static_cast<size_t>(p - entry->address);

    // Digits, dots, blanks, tabs and other characters on the way to the name are passed over.
    while (p < end && !Is(*p, NAME_START | TEXT_END))
        ++p;
    *stop = p;
    if (p == end || Is(*p, TEXT_END))
        return false;

    entry->name = p;
    p = FindNameEnd(p, Bounded(p, end, HOSTS_NAME_MAX));
    *stop = p;
    // A line that ends in a bare line feed keeps it as the name's last character.
    if (p < end && *p == '\n' && p - entry->name < HOSTS_NAME_MAX)
        ++p;
    entry->nameLength = static_cast<size_t>(p - entry->name);
    return true;
}

// The first line feed from p on, before end; NULL when there is none.
const char* FindLineFeed(const char* p, const char* end)
{
    for (; end - p >= static_cast<ptrdiff_t>(sizeof(UINT64)); p += sizeof(UINT64))
    {
        if (ZeroByteIn(LoadWord(p) ^ (kEveryByte * '\n')))
            break;
    }
    for (; p < end; ++p)
    {
        if (*p == '\n')
            return p;
    }
    return NULL;
}

// Every record is put together in place in the output block rather than formatted: a block list
// of hundreds of thousands of entries makes this the scan's inner loop. Address and name are
// bounded (15 and 255 characters), so every line fits the 1024 bytes a formatted line would have.
void ReportEntry(CBufferedWriter* log, CBufferedWriter* results, const HostsEntry& entry)
{
    // The address holds only digits and dots, which have no case: comparing the bytes is the
    // case-insensitive comparison, without a locale-aware compare's cost on every line.
    bool redirects = entry.addressLength != sizeof(kLoopbackAddress) - 1 ||
                     memcmp(entry.address, kLoopbackAddress, entry.addressLength) != 0;

    char* end = log->Reserve(LOG_RECORD_MAX);
    end = PutLiteral(end, "IP        :");
    end = PutBytes(end, entry.address, entry.addressLength);
    end = PutLiteral(end, "\r\nDomain    :");
    end = PutBytes(end, entry.name, entry.nameLength);
    end = redirects ? PutLiteral(end, "\r\nMalicious :Yes\r\n\r\n") : PutLiteral(end, "\r\nMalicious :No\r\n\r\n");
    log->Commit(end);

    end = results->Reserve(RESULT_RECORD_MAX);
    end = redirects ? PutLiteral(end, "1=") : PutLiteral(end, "0=");
    end = PutBytes(end, entry.address, entry.addressLength);
    end = PutLiteral(end, "=");
    end = PutBytes(end, entry.name, entry.nameLength);
    end = PutLiteral(end, "\r\n");
    results->Commit(end);
}

// Parses the file's lines where they were read, so a line is neither copied nor cleared first, and
// only a line that two reads share is put together in the line buffer. The lines are exactly those
// of reading one line at a time into the 512-byte line buffer, with two choices that keep an
// attacker from hiding entries:
// - an empty line (a bare line feed) is passed over and reading goes on; it does not end the file;
// - a line too long for the line buffer is passed over whole, so neither a cut head nor its tail
//   is read as an entry of its own.
class CHostsLineSplitter
{
public:
    CHostsLineSplitter(CBufferedWriter* log, CBufferedWriter* results)
        : m_log(log), m_results(results), m_carried(0), m_carriedTooLong(false)
    {
    }

    // The next bytes of the file, in order.
    void Feed(const char* data, size_t size)
    {
        const char* end = data + size;
        while (data < end)
        {
            // Parsed first: the search for the line feed then goes on from where the parse stopped.
            HostsEntry entry;
            const char* stop = data;
            const bool found = !m_carried && !m_carriedTooLong && ParseHostsLine(data, end, &entry, &stop);
            const char* feed = FindLineFeed(stop, end);
            if (!feed)
            {
                Carry(data, static_cast<size_t>(end - data));   // the line goes on in the next read
                return;
            }
            const size_t lineSize = static_cast<size_t>(feed - data) + 1;   // with its line feed
            if (m_carried || m_carriedTooLong)
            {
                Carry(data, lineSize);
                EndCarriedLine(true);
            }
            else if (found && lineSize - 1 < HOSTS_LINE_LIMIT)
            {
                ReportEntry(m_log, m_results, entry);
            }
            data += lineSize;
        }
    }

    // The end of the file: a last line without a line feed.
    void Finish() { EndCarriedLine(false); }

private:
    void Carry(const char* bytes, size_t size)
    {
        if (m_carriedTooLong || m_carried + size > HOSTS_LINE_LIMIT)
        {
            m_carriedTooLong = true;   // its text alone fills the line buffer, or it already did
            return;
        }
        memcpy(m_line + m_carried, bytes, size);
        m_carried += size;
    }

    void EndCarriedLine(bool withLineFeed)
    {
        // Its text (without the line feed) must leave room for the line feed in the buffer.
        HostsEntry entry;
        const char* stop;
        if (!m_carriedTooLong && m_carried > 0 && m_carried - (withLineFeed ? 1 : 0) < HOSTS_LINE_LIMIT &&
            ParseHostsLine(m_line, m_line + m_carried, &entry, &stop))
            ReportEntry(m_log, m_results, entry);
        m_carried = 0;
        m_carriedTooLong = false;
    }

    CBufferedWriter* m_log;
    CBufferedWriter* m_results;
    char m_line[HOSTS_LINE_SIZE];
    size_t m_carried;   // bytes of a line begun in an earlier read, its line feed included
    bool m_carriedTooLong;
};

void ScanHostsLines(HANDLE hosts, HANDLE logFile, HANDLE resultFile)
{
    CBufferedWriter log(logFile);
    CBufferedWriter results(resultFile);
    CHostsLineSplitter lines(&log, &results);
    // Without the read block, smaller reads give the same lines.
    CHeapBlock block(HOSTS_READ_SIZE);
    char fallback[HOSTS_LINE_SIZE];
    char* buffer = block.Get() ? block.As<char>() : fallback;
    const DWORD bufferSize = block.Get() ? static_cast<DWORD>(HOSTS_READ_SIZE) : static_cast<DWORD>(sizeof(fallback));
    DWORD got = 0;
    while (ReadFile(hosts, buffer, bufferSize, &got, NULL) && got > 0)
        lines.Feed(buffer, got);
    lines.Finish();
}
}

int ScanHostsFile(HANDLE hLog)
{
    char hostsPath[HOSTS_PATH_SIZE];
    if (!GetHostsFilePath(hostsPath, sizeof(hostsPath)))
    {
        SV_TRACE("hosts: no path for the hosts file (Windows folder unreadable or too long)");
        hostsPath[0] = '\0';   // opens nothing: the section stays empty
    }
    return ScanHostsFileAt(hLog, hostsPath);
}

int ScanHostsFileAt(HANDLE hLog, const char* hostsPath)
{
    CHandle results(CreateReadableResultFile("hosts.tmp"));
    if (!results.IsValid())
    {
        SV_TRACE("hosts: cannot create hosts.tmp (error %lu)", GetLastError());
        return 0;
    }
    WriteSectionBanner(hLog, "Hosts File");
    // Not shared: the hosts editor and other programs cannot change the file while it is read.
    CHandle hosts(CreateFileA(hostsPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!hosts.IsValid())
    {
        SV_TRACE("hosts: cannot open %s (error %lu)", hostsPath, GetLastError());
        return 0;
    }
    ScanHostsLines(hosts, hLog, results);
    return 0;
}
