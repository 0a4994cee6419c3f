/*
 * Wraps registry access for the scans and repairs. CRegKey owns one open key and reads values
 * three ways: QueryString takes string types only, and QueryText takes any type's bytes.
 * QueryTextCut reads a value too long for QueryText whole into heap memory and keeps its head.
 * Each read zeroes the caller's buffer first and again on failure, so a failed read leaves empty
 * text. The free functions open a key for one read, expand environment strings, name root keys and
 * delete trees.
 */
#include "base/regutil.h"

#include <shlwapi.h>
#include <string.h>

#include "base/handles.h"

namespace
{
// The most data a cut read takes in whole before cutting it.
const DWORD kCutReadLimit = 1024 * 1024;

struct RootKeyEntry
{
    HKEY root;
    const char* name;
};

// Searched by RootKeyName in order; a key not in this table gets the empty name.
const RootKeyEntry kRootKeyNames[] = {
    {HKEY_CLASSES_ROOT, "HKCR"}, {HKEY_CURRENT_USER, "HKCU"},   {HKEY_LOCAL_MACHINE, "HKLM"},
    {HKEY_USERS, "HKU"},         {HKEY_CURRENT_CONFIG, "HKCC"},
};
}

LONG CRegKey::Open(HKEY parent, const char* path, REGSAM access)
{
    // Closing first lets one object be reopened without keeping the key it held. On failure m_h is
    // put back to NULL, so IsOpen reports false.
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
    // With size 0 there is no byte for a terminator, so nothing is read.
    if (size == 0)
        return ERROR_MORE_DATA;
    memset(buffer, 0, size);
    // The whole buffer is offered: a string that fills it with its own terminator fits.
    DWORD bytes = size;
    DWORD valueType = 0;
    LONG result = RegQueryValueExA(m_h, name, NULL, &valueType, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (type)
        *type = valueType;
    // A value of another type comes back ERROR_INVALID_DATA even though its bytes were copied; the
    // buffer is cleared below.
    if (result == ERROR_SUCCESS && valueType != REG_SZ && valueType != REG_EXPAND_SZ)
        result = ERROR_INVALID_DATA;
    // Stored data need not end in a zero: text that leaves no room for one does not fit.
    if (result == ERROR_SUCCESS && bytes >= size && buffer[size - 1] != '\0')
        result = ERROR_MORE_DATA;
    // With size 4, a stored "abc" plus its zero passes the check above, while a stored "abcd"
    // without a zero fails it as ERROR_MORE_DATA. Any failure clears whatever RegQueryValueExA
    // copied.
    if (result != ERROR_SUCCESS)
    {
        memset(buffer, 0, size);
        return result;
    }
    buffer[size - 1] = '\0';
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryText(const char* name, char* buffer, DWORD size, DWORD* type, DWORD* bytesRead) const
{
    if (type)
        *type = 0;
    if (bytesRead)
        *bytesRead = 0;
    if (size == 0)
        return ERROR_MORE_DATA;
    memset(buffer, 0, size);
    // The last byte stays for the terminator: stored data need not end in a zero.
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
    // Only size - 1 bytes were offered, so buffer[size - 1] still holds the memset's zero. For
    // binary or multi-string data the text ends at the first zero, while bytes gives the full
    // count read.
    buffer[size - 1] = '\0';
    if (bytesRead)
        *bytesRead = bytes;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryTextCut(const char* name, char* buffer, DWORD size, DWORD* type, DWORD* bytesRead) const
{
    LONG result = QueryText(name, buffer, size, type, bytesRead);
    // Only too-long data is retried; every other result of QueryText, success included, is passed
    // on as it is.
    if (result != ERROR_MORE_DATA || size == 0)
        return result;
    // The registry hands out no part of a value: read it whole, then keep its head.
    DWORD needed = 0;
    DWORD valueType = 0;
    // A null data pointer makes RegQueryValueExA report the size needed without copying anything.
    result = RegQueryValueExA(m_h, name, NULL, &valueType, NULL, &needed);
    if (result != ERROR_SUCCESS)
        return result;
    if (needed > kCutReadLimit)
        return ERROR_MORE_DATA;
    CHeapBlock whole(needed + 1);
    if (!whole.Get())
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD bytes = needed;
    // bytes is reset to needed, so a value that grew after the size query fails with
    // ERROR_MORE_DATA instead of being copied past whole.
    result = RegQueryValueExA(m_h, name, NULL, &valueType, whole.As<BYTE>(), &bytes);
    if (result != ERROR_SUCCESS)
        return result;   // changed between the two reads
    // With size 8 and 20 bytes of data, the first 7 bytes are kept and buffer[7] ends them. The
    // failed QueryText left the buffer zeroed, so a shorter head is followed by zeros.
    DWORD kept = bytes < size - 1 ? bytes : size - 1;
    memcpy(buffer, whole.Get(), kept);
    buffer[size - 1] = '\0';
    if (type)
        *type = valueType;
    if (bytesRead)
        *bytesRead = kept;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryDword(const char* name, DWORD* value) const
{
    DWORD type = 0;
    DWORD bytes = sizeof(*value);
    LONG result = RegQueryValueExA(m_h, name, NULL, &type, reinterpret_cast<BYTE*>(value), &bytes);
    // A value longer than four bytes already fails the read with ERROR_MORE_DATA; a shorter one,
    // or one of another type, is refused here.
    if (result == ERROR_SUCCESS && (type != REG_DWORD || bytes != sizeof(*value)))
        return ERROR_INVALID_DATA;
    return result;
}

LONG CRegKey::SetString(const char* name, const char* value, DWORD type)
{
    // The stored size counts the terminating zero along with the characters.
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

LONG CRegKey::EnumValue(DWORD index, char* name, DWORD nameSize, char* data, DWORD dataSize, DWORD* type,
                        DWORD* dataBytesRead) const
{
    memset(name, 0, nameSize);
    if (data && dataSize)
        memset(data, 0, dataSize);
    DWORD nameLength = nameSize;
    // The name gets the whole nameSize because RegEnumValueA counts its terminator within that
    // size. The data gets one byte less, so a last byte stays for the terminator when stored data
    // has none.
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
    if (dataBytesRead)
        *dataBytesRead = result == ERROR_SUCCESS && data ? dataBytes : 0;
    return result;
}

LONG CRegKey::EnumKey(DWORD index, char* name, DWORD nameSize) const
{
    memset(name, 0, nameSize);
    DWORD length = nameSize;
    // The length counts the terminator within nameSize, as for value names.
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

BOOL ReadRegText(HKEY root, const char* path, const char* name, char* buffer, DWORD size)
{
    // The buffer is zeroed before Open, because a key that cannot be opened returns before
    // QueryText touches it. ReadRegString leaves the buffer as it was in that case.
    if (size)
        memset(buffer, 0, size);
    CRegKey key;
    if (key.Open(root, path) != ERROR_SUCCESS)
        return FALSE;
    return key.QueryText(name, buffer, size) == ERROR_SUCCESS;
}

void ExpandInPlace(char* text, size_t size)
{
    char expanded[MAX_PATH * 4];
    if (size > sizeof(expanded))
        size = sizeof(expanded);
    memset(expanded, 0, sizeof(expanded));
    // ExpandEnvironmentStringsA returns the count needed, terminator included, and size is capped
    // to the local buffer. With size 260 and 300 needed the text stays unchanged. Otherwise the
    // needed bytes, terminator and all, are copied back.
    DWORD needed = ExpandEnvironmentStringsA(text, expanded, static_cast<DWORD>(size));
    if (needed == 0 || needed > size)
        return;
    memcpy(text, expanded, needed);
}

const char* RootKeyName(HKEY root)
{
    for (size_t i = 0; i < sizeof(kRootKeyNames) / sizeof(kRootKeyNames[0]); ++i)
    {
        if (kRootKeyNames[i].root == root)
            return kRootKeyNames[i].name;
    }
    return "";
}

LONG DeleteRegTree(HKEY parent, const char* path)
{
    // SHDeleteKeyA's DWORD result is a system error code, so it passes as a LONG.
    return static_cast<LONG>(SHDeleteKeyA(parent, path));
}
