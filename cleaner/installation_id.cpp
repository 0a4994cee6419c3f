/*
 * Reads the installation identifier, or makes and stores one when needed. GetInstallationId tries
 * the stored value under the machine key, then the user key. Only when neither holds well-formed
 * GUID text does it make one with CoCreateGuid and store it, machine key first. Every store is
 * followed by a read-back, so the caller gets exactly what the registry holds.
 */
#include "cleaner/installation_id.h"

#include <objbase.h>
#include <string.h>

#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"

namespace
{
const char kKey[] = "Software\\Sentrova";
const char kValue[] = "InstallationId";

bool IsGuidText(const char* text)
{
    static const char kPattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // The length must match exactly: the pattern is 38 characters, so the identifier and its NUL
    // fill INSTALLATION_ID_SIZE.
    if (strlen(text) != sizeof(kPattern) - 1)
        return false;
    for (size_t i = 0; i < sizeof(kPattern) - 1; ++i)
    {
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // Positions marked X take a hex digit of either case; braces and dashes must match as they
        // stand.
        if (kPattern[i] == 'X' ? !hex : c != kPattern[i])
            return false;
    }
    return true;
}

bool ReadStored(HKEY root, char* id, size_t size)
{
    CRegKey key;
    if (key.Open(root, kKey, KEY_READ) != ERROR_SUCCESS)
        return false;
    char stored[INSTALLATION_ID_SIZE + 1] = {0};
    if (key.QueryString(kValue, stored, sizeof(stored)) != ERROR_SUCCESS || !IsGuidText(stored))
        return false;
    CopyText(id, size, stored);
    return true;
}

bool MakeNew(char* text, size_t size)
{
    GUID guid;
    if (FAILED(CoCreateGuid(&guid)))
        return false;
    FormatText(text, size, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(guid.Data1),
               guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
               guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return true;
}

// Stores a new identifier and reads back what is stored: a second copy of the program that made
// one at the same moment wins for both.
bool StoreNew(HKEY root, char* id, size_t size)
{
    char fresh[INSTALLATION_ID_SIZE] = {0};
    if (!MakeNew(fresh, sizeof(fresh)))
        return false;
    CRegKey key;
    LONG status = key.Create(root, kKey, KEY_ALL_ACCESS);
    if (status == ERROR_SUCCESS)
        status = key.SetString(kValue, fresh);
    if (status != ERROR_SUCCESS)
    {
        SV_TRACE("installation id: cannot store it (error %ld)", status);
        return false;
    }
    // Closed before the read-back, which opens the key anew with read access only.
    key.Close();
    return ReadStored(root, id, size);
}
}

BOOL GetInstallationId(char* id, size_t size)
{
    // Refused before anything is written when the buffer can't hold a whole identifier.
    if (!id || size < INSTALLATION_ID_SIZE)
        return FALSE;
    memset(id, 0, size);
    if (ReadStored(HKEY_LOCAL_MACHINE, id, size) || ReadStored(HKEY_CURRENT_USER, id, size))
        return TRUE;
    if (StoreNew(HKEY_LOCAL_MACHINE, id, size) || StoreNew(HKEY_CURRENT_USER, id, size))
        return TRUE;
    // Leaves id empty on failure, whatever the attempts above did to it.
    memset(id, 0, size);
    return FALSE;
}
