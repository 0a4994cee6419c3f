/*
 * Reads lines from an open file handle and reads whole files into a string. ReadLine does one
 * ReadFile per byte, while CLineReader reads through a heap block that Fill refills only once
 * m_pos reaches m_end. A line's length leaves out its line feed, which is still stored just after
 * the counted bytes. A line that reaches limit bytes comes back zeroed with length limit, and the
 * rest of that line is read as the following line or lines.
 */
#include "base/lineio.h"

#include <string.h>

#include "base/handles.h"

int ReadLine(HANDLE file, char* buffer, int limit)
{
    if (limit <= 0)
        return 0;
    int count = 0;
    for (;;)
    {
        char byte;
        DWORD got = 0;
        if (!ReadFile(file, &byte, 1, &got, NULL) || got == 0)
            return count;
        if (byte == '\n')
        {
            buffer[count] = byte;
            return count;
        }
        buffer[count++] = byte;
        // A line of exactly limit - 1 bytes still ends at its line feed, so only a longer line
        // gives the length limit; the zeroed buffer is how the caller tells it apart.
        if (count >= limit)
        {
            memset(buffer, 0, limit);
            return limit;
        }
    }
}

CLineReader::CLineReader(HANDLE file)
    : m_file(file),
      m_data(static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, BUFFER_SIZE))),
      m_pos(0),
      m_end(0)
{
}

CLineReader::~CLineReader()
{
    if (m_data)
        HeapFree(GetProcessHeap(), 0, m_data);
}

BOOL CLineReader::ReadByte(char* byte)
{
    DWORD got = 0;
    return ReadFile(m_file, byte, 1, &got, NULL) && got == 1;
}

BOOL CLineReader::Fill()
{
    if (m_pos < m_end)
        return TRUE;
    DWORD got = 0;
    // Fill returns FALSE alike at end of file and on a read error, and Next treats both as the
    // end.
    if (!ReadFile(m_file, m_data, BUFFER_SIZE, &got, NULL) || got == 0)
        return FALSE;
    m_pos = 0;
    m_end = got;
    return TRUE;
}

BOOL CLineReader::Next(char* buffer, int limit, int* length)
{
    *length = 0;
    if (limit <= 0)
        return FALSE;
    // Without the block, NextByteByByte is used; it also returns FALSE only when not even the
    // first byte can be read.
    if (!m_data)
        return NextByteByByte(buffer, limit, length);
    if (!Fill())
        return FALSE;
    // Whole runs of the block are copied at once: up to the line feed, the limit or the block's
    // end, whichever comes first. The result is byte for byte that of reading one byte at a time.
    int count = 0;
    for (;;)
    {
        DWORD available = m_end - m_pos;
        // Bounding span by room keeps memchr and memcpy within limit bytes; for example, limit 5,
        // count 3 and 100 bytes available give a span of 2.
        DWORD room = static_cast<DWORD>(limit - count);
        DWORD span = available < room ? available : room;
        const char* start = m_data + m_pos;
        const char* feed = static_cast<const char*>(memchr(start, '\n', span));
        if (feed)
        {
            // A line feed found within span means count + before < limit, so its slot lies inside
            // the buffer.
            DWORD before = static_cast<DWORD>(feed - start);
            memcpy(buffer + count, start, before);
            count += static_cast<int>(before);
            buffer[count] = '\n';
            m_pos += before + 1;
            break;
        }
        memcpy(buffer + count, start, span);
        count += static_cast<int>(span);
        m_pos += span;
        if (count >= limit)
        {
            memset(buffer, 0, limit);
            break;
        }
        // A line that runs past the block's end continues after a refill; if the refill fails,
        // what was copied is still returned as a line.
        if (!Fill())
            break;   // a last line without line feed
    }
    *length = count;
    return TRUE;
}

// Without a read buffer: single-byte reads rather than a failed scan.
BOOL CLineReader::NextByteByByte(char* buffer, int limit, int* length)
{
    int count = 0;
    char byte;
    if (!ReadByte(&byte))
        return FALSE;
    for (;;)
    {
        if (byte == '\n')
        {
            buffer[count] = byte;
            break;
        }
        buffer[count++] = byte;
        if (count >= limit)
        {
            memset(buffer, 0, limit);
            break;
        }
        if (!ReadByte(&byte))
            break;
    }
    *length = count;
    return TRUE;
}

int CLineReader::ReadLine(char* buffer, int limit)
{
    int length = 0;
    Next(buffer, limit, &length);
    return length;
}

BOOL ReadWholeFile(const char* path, DWORD share, DWORD maxBytes, std::string* bytes, DWORD* error)
{
    bytes->clear();
    CHandle file(CreateFileA(path, GENERIC_READ, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    LARGE_INTEGER size;
    if (!file.IsValid() || !GetFileSizeEx(file, &size))
    {
        *error = GetLastError();
        return FALSE;
    }
    // Refusing sizes over maxBytes before resizing bounds the allocation, and keeps the DWORD
    // counts below exact.
    if (size.QuadPart > maxBytes)
    {
        *error = ERROR_FILE_TOO_LARGE;
        return FALSE;
    }
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD total = 0;
    while (total < bytes->size())
    {
        DWORD read = 0;
        if (!ReadFile(file, &(*bytes)[total], static_cast<DWORD>(bytes->size()) - total, &read, NULL))
        {
            *error = GetLastError();
            return FALSE;
        }
        // A read of zero bytes before total reaches the size means the file gave fewer bytes than
        // it reported.
        if (read == 0)
        {
            *error = ERROR_READ_FAULT;
            return FALSE;
        }
        total += read;
    }
    return TRUE;
}
