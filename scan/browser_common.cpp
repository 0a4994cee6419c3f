#include "scan/browser_common.h"
#include "scan/class_server.h"

#include <string.h>

#include "base/textout.h"

CScanOutput::CScanOutput(HANDLE log, HANDLE result) : m_log(log), m_result(result)
{
    memset(m_line, 0, sizeof(m_line));
}

void CScanOutput::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(m_log, format, args);
    va_end(args);
}

void CScanOutput::Result(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(m_result, format, args);
    va_end(args);
}

void CScanOutput::Write(HANDLE file, const char* format, va_list args)
{
    FormatTextV(m_line, sizeof(m_line), format, args);
    WriteText(file, m_line);
}

CValueListing::CValueListing(const CRegKey& key, BOOL withData)
    : m_key(key), m_withData(withData), m_index(0), m_ended(!key.IsOpen()), m_type(0)
{
    memset(m_name, 0, sizeof(m_name));
    memset(m_data, 0, sizeof(m_data));
}

BOOL CValueListing::Next()
{
    if (m_ended)
        return FALSE;
    LONG result = m_withData
        ? m_key.EnumValue(m_index, m_name, sizeof(m_name), m_data, sizeof(m_data), &m_type)
        : m_key.EnumValue(m_index, m_name, sizeof(m_name), NULL, 0, &m_type);
    if (result != ERROR_SUCCESS)
    {
        // Whatever the reason - no more values, or one too long for the buffers - the listing
        // of this key is over; nothing half-read is handed out.
        memset(m_name, 0, sizeof(m_name));
        memset(m_data, 0, sizeof(m_data));
        m_ended = TRUE;
        return FALSE;
    }
    ++m_index;
    return TRUE;
}

BOOL ReadValueText(HKEY key, const char* name, char* buffer, size_t size, DWORD* type)
{
    if (size == 0)
        return FALSE;
    memset(buffer, 0, size);
    DWORD bytes = static_cast<DWORD>(size - 1);
    DWORD valueType = 0;
    LONG result = RegQueryValueExA(key, name, NULL, &valueType, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (type)
        *type = valueType;
    if (result != ERROR_SUCCESS)
    {
        memset(buffer, 0, size);
        return FALSE;
    }
    buffer[size - 1] = '\0';
    return TRUE;
}

void ExpandInPlace(char* text, size_t size)
{
    char expanded[MAX_PATH * 4];
    if (size > sizeof(expanded))
        size = sizeof(expanded);
    memset(expanded, 0, sizeof(expanded));
    DWORD needed = ExpandEnvironmentStringsA(text, expanded, static_cast<DWORD>(size));
    if (needed == 0 || needed > size)
        return;
    CopyText(text, size, expanded);
}

void ReadClassDllPath(const char* classId, char* path, size_t size, BOOL expand)
{
    memset(path, 0, size);
    CRegKey key;
    if (OpenClassServerKey(key, classId, kInprocServerKey) != ERROR_SUCCESS)
        return;
    DWORD type = 0;
    if (ReadValueText(key, NULL, path, size, &type) && expand && type == REG_EXPAND_SZ)
        ExpandInPlace(path, size);
}
