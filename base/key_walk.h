#pragma once
// Walking the subkeys or values of an open key by index. Malware can plant a name or data longer
// than a scanner's fixed buffer on purpose, before the entries it wants to hide: no walk ends at
// such an entry. A name that does not fit is passed over (a cut name would name another value,
// or none, to the repair that follows); data that does not fit is handed out cut (a long command
// is still a command that runs). Any other error ends the walk.

#include <windows.h>

#include "base/listed_text.h"
#include "base/regutil.h"

// Calls visit(name) for every subkey whose name fits into size - 1 characters, in index order.
template <class Visit>
void ForEachSubkeyName(const CRegKey& key, char* name, DWORD size, Visit visit)
{
    for (DWORD index = 0;; ++index)
    {
        LONG result = key.EnumKey(index, name, size);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            return;
        visit(static_cast<const char*>(name));
    }
}

// Calls visit(name) for every value whose name fits into size - 1 characters, in index order,
// whatever its type and however long its data (the data is not read).
template <class Visit>
void ForEachValueName(const CRegKey& key, char* name, DWORD size, Visit visit)
{
    for (DWORD index = 0;; ++index)
    {
        LONG result = key.EnumValue(index, name, size, NULL, 0);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            return;
        visit(static_cast<const char*>(name));
    }
}

// Reads the value at index whose name or data did not fit at the first attempt: FALSE when it is
// the name (the value is passed over), otherwise its data cut to dataSize - 1 bytes.
inline BOOL ReadValueCut(const CRegKey& key, DWORD index, char* name, DWORD nameSize, char* data, DWORD dataSize,
                         DWORD* type, DWORD* bytes)
{
    if (key.EnumValue(index, name, nameSize, NULL, 0) != ERROR_SUCCESS)
        return FALSE;
    return key.QueryTextCut(name, data, dataSize, type, bytes) == ERROR_SUCCESS;
}

// Calls visit(name, data, type, listedLength) for every value whose name fits into nameSize - 1
// characters, in index order. The data is taken as text whatever its type (CRegKey::QueryText);
// data longer than dataSize - 1 bytes comes cut to that length (CRegKey::QueryTextCut).
// listedLength is how many bytes of data a listing shows (ListedDataLength): a string with a zero
// inside reads as a C string up to the zero, but its listing shows what follows.
template <class Visit>
void ForEachValue(const CRegKey& key, char* name, DWORD nameSize, char* data, DWORD dataSize, Visit visit)
{
    for (DWORD index = 0;; ++index)
    {
        DWORD type = 0;
        DWORD bytes = 0;
        LONG result = key.EnumValue(index, name, nameSize, data, dataSize, &type, &bytes);
        if (result == ERROR_MORE_DATA)
        {
            if (!ReadValueCut(key, index, name, nameSize, data, dataSize, &type, &bytes))
                continue;
        }
        else if (result != ERROR_SUCCESS)
            return;
        visit(static_cast<const char*>(name), static_cast<const char*>(data), type, ListedDataLength(data, bytes, type));
    }
}
