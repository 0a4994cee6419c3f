#pragma once
// Registry keys as owned objects. Keys are opened for reading unless a repair needs more:
// a scan must see machine keys also for users without administrator rights.

#include <windows.h>

class CRegKey
{
public:
    CRegKey() : m_h(NULL) {}
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    LONG Open(HKEY parent, const char* path, REGSAM access = KEY_READ);
    LONG Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS);
    void Close();
    bool IsOpen() const { return m_h != NULL; }
    operator HKEY() const { return m_h; }
    HKEY Get() const { return m_h; }

    // Reads a string value as stored (REG_SZ or REG_EXPAND_SZ, not expanded), always terminated,
    // never past size. Data longer than the buffer gives ERROR_MORE_DATA and an empty buffer.
    LONG QueryString(const char* name, char* buffer, DWORD size, DWORD* type = NULL) const;
    LONG QueryDword(const char* name, DWORD* value) const;
    LONG SetString(const char* name, const char* value, DWORD type = REG_SZ);
    LONG SetDword(const char* name, DWORD value);
    LONG DeleteValue(const char* name);

    // One value of an enumeration: name (terminated, at most nameSize - 1 characters) and
    // string data (terminated, at most dataSize - 1 bytes). Returns the RegEnumValue result.
    LONG EnumValue(DWORD index, char* name, DWORD nameSize, char* data, DWORD dataSize, DWORD* type = NULL) const;
    LONG EnumKey(DWORD index, char* name, DWORD nameSize) const;

private:
    HKEY m_h;
};

// Reads one string value of the key at path; FALSE when the key or the value is missing.
BOOL ReadRegString(HKEY root, const char* path, const char* name, char* buffer, DWORD size);

// Deletes a key with all its subkeys.
LONG DeleteRegTree(HKEY parent, const char* path);
