#include "base/buffered_writer.h"

namespace
{
// The file's current position; 0 where it has none (a pipe, no file).
ULONGLONG CurrentPosition(HANDLE file)
{
    LONG high = 0;
    DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return 0;
    return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}
}

CBufferedWriter::CBufferedWriter(HANDLE file)
    : m_file(file),
      m_position(file != INVALID_HANDLE_VALUE && file != NULL ? CurrentPosition(file) : 0),
      m_block(BLOCK_SIZE),
      m_data(m_block.Get() ? m_block.As<char>() : m_spare),
      m_capacity(m_block.Get() ? static_cast<size_t>(BLOCK_SIZE) : sizeof(m_spare)),
      m_used(0)
{
}

void CBufferedWriter::Flush()
{
    Write(m_used);
}

void CBufferedWriter::WritePages()
{
    const ULONGLONG end = m_position + m_used;
    const size_t whole = static_cast<size_t>(end - end % PAGE_SIZE - m_position);
    // With the small spare block there may be no whole page to write: then everything goes.
    Write(whole > 0 && whole <= m_used ? whole : m_used);
}

void CBufferedWriter::Write(size_t length)
{
    if (length == 0)
        return;
    if (m_file != INVALID_HANDLE_VALUE && m_file != NULL)
    {
        DWORD written = 0;
        WriteFile(m_file, m_data, static_cast<DWORD>(length), &written, NULL);
    }
    memmove(m_data, m_data + length, m_used - length);
    m_used -= length;
    m_position += length;
}
