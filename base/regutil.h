#pragma once
// Registry keys as owned objects. Keys are opened for reading unless a repair needs more:
// a scan must see machine keys also for users without administrator rights.

#include <windows.h>
#include <stddef.h>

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

    // Reads a setting stored as a string (REG_SZ or REG_EXPAND_SZ, not expanded): at most size - 1
    // characters, always terminated, never past size. A string longer than that gives
    // ERROR_MORE_DATA, another type ERROR_INVALID_DATA, both with an empty buffer.
    LONG QueryString(const char* name, char* buffer, DWORD size, DWORD* type = NULL) const;

    // Reads a value's data as text whatever its type, as the scanners take registry data:
    // numbers and binary data are their bytes, cut at the first zero; nothing is expanded. At
    // most size - 1 bytes of data are read and the text is always terminated, so data of "at
    // most N bytes" needs a buffer of N + 1. Longer data gives ERROR_MORE_DATA and an empty
    // buffer. *bytes, when asked for, receives the count of data bytes read (zeros inside string
    // data included), so a caller can see what lies behind a zero.
    LONG QueryText(const char* name, char* buffer, DWORD size, DWORD* type = NULL, DWORD* bytes = NULL) const;
    // QueryText, but data longer than size - 1 bytes comes back cut to its first size - 1 bytes
    // (ERROR_SUCCESS). Data of more than a MiB is not read at all (ERROR_MORE_DATA): no command
    // line can be that long, and a value of any size must not cost a scan more than that.
    LONG QueryTextCut(const char* name, char* buffer, DWORD size, DWORD* type = NULL, DWORD* bytes = NULL) const;
    LONG QueryDword(const char* name, DWORD* value) const;
    LONG SetString(const char* name, const char* value, DWORD type = REG_SZ);
    LONG SetDword(const char* name, DWORD value);
    LONG DeleteValue(const char* name);

    // One value of an enumeration: name (terminated, at most nameSize - 1 characters) and
    // string data (terminated, at most dataSize - 1 bytes; *dataBytes, when asked for, receives the
    // count read). Returns the RegEnumValue result.
    LONG EnumValue(DWORD index, char* name, DWORD nameSize, char* data, DWORD dataSize, DWORD* type = NULL,
                   DWORD* dataBytes = NULL) const;
    LONG EnumKey(DWORD index, char* name, DWORD nameSize) const;

private:
    HKEY m_h;
};

// Reads one string value of the key at path; FALSE when the key or the value is missing.
BOOL ReadRegString(HKEY root, const char* path, const char* name, char* buffer, DWORD size);

// Reads one value of the key at path as CRegKey::QueryText does; FALSE, with an empty buffer,
// when the key or the value is missing or the data is longer than size - 1 bytes.
BOOL ReadRegText(HKEY root, const char* path, const char* name, char* buffer, DWORD size);

// Expands the environment strings of a REG_EXPAND_SZ text in place; a result that would not fit
// in size bytes leaves the text as it was rather than cut it to a different path.
void ExpandInPlace(char* text, size_t size);

// The short name of a predefined root key as the log writes it before a key path ("HKCU",
// "HKLM", "HKCR", "HKU", "HKCC"); "" for any other key.
const char* RootKeyName(HKEY root);

// Deletes a key with all its subkeys.
LONG DeleteRegTree(HKEY parent, const char* path);
