/*
 * Reads lines of a file: ReadLine with one byte per ReadFile call, CLineReader through a heap
 * buffer that is refilled when empty. Both copy bytes up to the "\n", store the "\n" after them
 * without counting it, and add no terminating zero. A line that reaches the limit is wiped to
 * zeros and reported as limit bytes, and the rest of that line is left for the next call.
 */
#include "app/lineio.h"

#include <string.h>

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
    if (m_pos == m_end)
    {
        if (!m_data)
        {
            // Without a buffer fall back to single-byte reads rather than fail the scan.
            DWORD got = 0;
            return ReadFile(m_file, byte, 1, &got, NULL) && got == 1;
        }
        DWORD got = 0;
        if (!ReadFile(m_file, m_data, BUFFER_SIZE, &got, NULL) || got == 0)
            return FALSE;
        m_pos = 0;
        m_end = got;
    }
    *byte = m_data[m_pos++];
    return TRUE;
}

BOOL CLineReader::Next(char* buffer, int limit, int* length)
{
    *length = 0;
    if (limit <= 0)
        return FALSE;
    int count = 0;
    char byte;
    // Only an empty read at the very start returns FALSE; a last line without a "\n" still returns
    // TRUE with its bytes.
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
    // End of file and an empty line both give 0 here; only Next's return tells the two apart.
    Next(buffer, limit, &length);
    return length;
}
