#include "base/regutil.h"

#include <shlwapi.h>
#include <string.h>

LONG CRegKey::Open(HKEY parent, const char* path, REGSAM access)
{
    Close();
    LONG result = RegOpenKeyExA(parent, path, 0, access, &m_h);
    if (result != ERROR_SUCCESS)
        m_h = NULL;
    return result;
}

LONG CRegKey::Create(HKEY parent, const char* path, REGSAM access)
{
    Close();
    LONG result = RegCreateKeyExA(parent, path, 0, NULL, REG_OPTION_NON_VOLATILE, access, NULL, &m_h, NULL);
    if (result != ERROR_SUCCESS)
        m_h = NULL;
    return result;
}

void CRegKey::Close()
{
    if (m_h)
        RegCloseKey(m_h);
    m_h = NULL;
}

LONG CRegKey::QueryString(const char* name, char* buffer, DWORD size, DWORD* type) const
{
    if (size == 0)
        return ERROR_MORE_DATA;
    memset(buffer, 0, size);
    // One byte is kept back: stored data need not end in a zero.
    DWORD bytes = size - 1;
    DWORD valueType = 0;
    LONG result = RegQueryValueExA(m_h, name, NULL, &valueType, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (type)
        *type = valueType;
    if (result != ERROR_SUCCESS)
    {
        memset(buffer, 0, size);
        return result;
    }
    if (valueType != REG_SZ && valueType != REG_EXPAND_SZ)
    {
        memset(buffer, 0, size);
        return ERROR_INVALID_DATA;
    }
    buffer[bytes < size ? bytes : size - 1] = '\0';
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryDword(const char* name, DWORD* value) const
{
    DWORD type = 0;
    DWORD bytes = sizeof(*value);
    LONG result = RegQueryValueExA(m_h, name, NULL, &type, reinterpret_cast<BYTE*>(value), &bytes);
    if (result == ERROR_SUCCESS && (type != REG_DWORD || bytes != sizeof(*value)))
        return ERROR_INVALID_DATA;
    return result;
}

LONG CRegKey::SetString(const char* name, const char* value, DWORD type)
{
    return RegSetValueExA(m_h, name, 0, type, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>(strlen(value) + 1));
}

LONG CRegKey::SetDword(const char* name, DWORD value)
{
    return RegSetValueExA(m_h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

LONG CRegKey::DeleteValue(const char* name)
{
    return RegDeleteValueA(m_h, name);
}

LONG CRegKey::EnumValue(DWORD index, char* name, DWORD nameSize, char* data, DWORD dataSize, DWORD* type) const
{
    memset(name, 0, nameSize);
    if (data && dataSize)
        memset(data, 0, dataSize);
    DWORD nameLength = nameSize;
    DWORD dataBytes = dataSize ? dataSize - 1 : 0;
    DWORD valueType = 0;
    LONG result = RegEnumValueA(m_h, index, name, &nameLength, NULL, &valueType,
                                data ? reinterpret_cast<BYTE*>(data) : NULL, data ? &dataBytes : NULL);
    if (type)
        *type = valueType;
    if (nameSize)
        name[nameSize - 1] = '\0';
    if (data && dataSize)
        data[dataSize - 1] = '\0';
    return result;
}

LONG CRegKey::EnumKey(DWORD index, char* name, DWORD nameSize) const
{
    memset(name, 0, nameSize);
    DWORD length = nameSize;
    LONG result = RegEnumKeyExA(m_h, index, name, &length, NULL, NULL, NULL, NULL);
    if (nameSize)
        name[nameSize - 1] = '\0';
    return result;
}

BOOL ReadRegString(HKEY root, const char* path, const char* name, char* buffer, DWORD size)
{
    CRegKey key;
    if (key.Open(root, path) != ERROR_SUCCESS)
        return FALSE;
    return key.QueryString(name, buffer, size) == ERROR_SUCCESS;
}

LONG DeleteRegTree(HKEY parent, const char* path)
{
    return static_cast<LONG>(SHDeleteKeyA(parent, path));
}
