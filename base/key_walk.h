#pragma once
// Walking the subkeys or value names of an open key by index. Malware can plant a name longer
// than a scanner's fixed buffer on purpose; such a name is passed over instead of ending the walk,
// so it cannot hide every entry that follows it. Any other error ends the walk.

#include <windows.h>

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
