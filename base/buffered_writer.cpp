#include "base/buffered_writer.h"

CBufferedWriter::CBufferedWriter(HANDLE file)
    : m_file(file), m_block(BLOCK_SIZE), m_capacity(m_block.Get() ? BLOCK_SIZE : 0), m_used(0)
{
}

void CBufferedWriter::AppendSlow(const char* text, size_t length)
{
    if (!m_block.Get() || length > BLOCK_SIZE)
    {
        Flush();
        WriteBytes(text, length);
        return;
    }
    if (m_used + length > BLOCK_SIZE)
        Flush();
    memcpy(m_block.As<char>() + m_used, text, length);
    m_used += length;
}

void CBufferedWriter::Flush()
{
    if (m_used)
        WriteBytes(m_block.As<char>(), m_used);
    m_used = 0;
}

void CBufferedWriter::WriteBytes(const char* bytes, size_t length)
{
    if (m_file == INVALID_HANDLE_VALUE || m_file == NULL || length == 0)
        return;
    DWORD written = 0;
    WriteFile(m_file, bytes, static_cast<DWORD>(length), &written, NULL);
}
