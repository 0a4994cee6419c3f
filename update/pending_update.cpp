/*
 * Decides at start-up whether the pending library left by an online update replaces the installed
 * one, and says why not when it does not. InstallPendingUpdate first checks that the pending file
 * can be opened. CheckPending then verifies the detached signature and the file name it names,
 * reads both libraries' FileVersion texts from disk through ReadLibraryVersion, and compares them
 * as dotted numbers. Every refusal passes through Refuse, which deletes both pending files so the
 * same download is not examined again. PendingRefusalText turns the result and the versions read
 * into the user's message.
 */
#include "update/pending_update.h"

#include <string.h>

#include <vector>

#include "base/handles.h"
#include "base/textout.h"
#include "base/trace.h"
#include "update/version_text.h"

namespace
{
const char kGoesOn[] = "Sentrova goes on with its current reference file.";

// A file that exists but cannot be opened for reading counts as absent, which leads to
// PENDING_NONE.
bool IsReadable(const char* name)
{
    CHandle file(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    return file.IsValid();
}

// A missing "File" attribute refuses, and so does a signature made for another name, so a validly
// signed file is never installed under a name it was not signed for; letter case is ignored.
bool NamesTheLibrary(const CSignatureFile& signature)
{
    const char* file = SignatureAttribute(signature, "File");
    return file && lstrcmpiA(file, INSTALLED_LIBRARY_FILE) == 0;
}

// The first language and code page the resource's translation table lists.
bool FirstTranslation(const void* info, WORD* language, WORD* codePage)
{
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    void* table = NULL;
    UINT length = 0;
    // A table shorter than one entry counts as having none, so first is never read past the
    // returned buffer.
    if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", &table, &length) || !table ||
        length < sizeof(Translation))
        return false;
    const Translation* first = static_cast<const Translation*>(table);
    *language = first->language;
    *codePage = first->codePage;
    return true;
}

// Only the pending files are removed; "sentrova.dll" is left as it is.
PendingUpdateResult Refuse(PendingUpdateResult result)
{
    SV_TRACE("update: pending library not installed (%d)", static_cast<int>(result));
    DeleteFileA(PENDING_UPDATE_FILE);
    DeleteFileA(PENDING_SIGNATURE_FILE);
    return result;
}

// Signed, then newer: an unsigned file is reported as unsigned, never as old.
PendingUpdateResult CheckPending(const CTrustedKeys& keys, PendingVersions* versions)
{
    // The file may have been replaced since it was downloaded: it must still be what the makers
    // signed before it is loaded into the program.
    CSignatureFile signature;
    SignedFileCheck check = VerifySignedFileOnDisk(PENDING_UPDATE_FILE, PENDING_SIGNATURE_FILE, keys, &signature);
    if (check != SIGNED_FILE_VALID || !NamesTheLibrary(signature))
        return PENDING_REJECTED;
    CDottedVersion pending;
    if (!ReadLibraryVersion(PENDING_UPDATE_FILE, versions->pending, sizeof(versions->pending)) ||
        !ParseDottedVersion(versions->pending, &pending))
        return PENDING_VERSION_UNREADABLE;
    CDottedVersion installed;
    // A missing or unreadable installed library refuses the update here, where IsHigherVersion
    // would count it as the lowest.
    if (!ReadLibraryVersion(INSTALLED_LIBRARY_FILE, versions->installed, sizeof(versions->installed)) ||
        !ParseDottedVersion(versions->installed, &installed))
        return PENDING_INSTALLED_UNREADABLE;
    // Equal versions are refused: pending "2.1" against installed "2.1.0" compares as 0 and gives
    // PENDING_NOT_NEWER.
    return CompareVersions(pending, installed) > 0 ? PENDING_INSTALLED : PENDING_NOT_NEWER;
}
}

BOOL ReadLibraryVersion(const char* path, char* version, size_t size)
{
    if (size == 0)
        return FALSE;
    // Cleared first, so every FALSE after this point leaves an empty text for the message.
    memset(version, 0, size);
    // A name without its folder would be looked for along the library search path: a missing
    // "sentrova.dll" here must not be answered by another one elsewhere.
    char fullPath[MAX_PATH];
    DWORD pathLength = GetFullPathNameA(path, sizeof(fullPath), fullPath, NULL);
    // A full path of MAX_PATH characters or more is refused rather than truncated.
    if (pathLength == 0 || pathLength >= sizeof(fullPath) || GetFileAttributesA(fullPath) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    DWORD handle = 0;
    DWORD infoSize = GetFileVersionInfoSizeA(fullPath, &handle);
    if (infoSize == 0)
        return FALSE;
    std::vector<BYTE> info(infoSize);
    if (!GetFileVersionInfoA(fullPath, 0, infoSize, info.data()))
        return FALSE;
    WORD language = 0, codePage = 0;
    if (!FirstTranslation(info.data(), &language, &codePage))
        return FALSE;
    char query[64];
    // For example, language 0x0409 and code page 0x04b0 give
    // "\StringFileInfo\040904b0\FileVersion".
    FormatText(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\FileVersion", language, codePage);
    void* text = NULL;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), query, &text, &length) || !text || length == 0)
        return FALSE;
    // The length counts characters and may or may not count the terminating zero.
    const char* characters = static_cast<const char*>(text);
    size_t count = 0;
    while (count < length && characters[count])
        ++count;
    // The text and its zero must both fit: with size 50 at most 49 characters are copied, and the
    // earlier memset supplies the terminator.
    if (count >= size)
        return FALSE;
    memcpy(version, text, count);
    CDottedVersion parsed;
    // A FileVersion in another form, such as "1, 2, 0, 3", fails here and leaves an empty text.
    if (!ParseDottedVersion(version, &parsed))
    {
        memset(version, 0, size);
        return FALSE;
    }
    return TRUE;
}

PendingUpdateResult InstallPendingUpdate(const CTrustedKeys& keys, PendingVersions* versions)
{
    PendingVersions read;
    // Callers get empty texts even when nothing was pending.
    memset(&read, 0, sizeof(read));
    if (versions)
        *versions = read;
    if (!IsReadable(PENDING_UPDATE_FILE))
    {
        // With no readable pending library, a leftover signature file is deleted on its own.
        DeleteFileA(PENDING_SIGNATURE_FILE);
        return PENDING_NONE;
    }
    PendingUpdateResult result = CheckPending(keys, &read);
    if (versions)
        *versions = read;
    if (result != PENDING_INSTALLED)
        return Refuse(result);
    // MoveFileA does not replace an existing target, so the installed library is deleted first.
    DeleteFileA(INSTALLED_LIBRARY_FILE);
    MoveFileA(PENDING_UPDATE_FILE, INSTALLED_LIBRARY_FILE);
    DeleteFileA(PENDING_SIGNATURE_FILE);
    return PENDING_INSTALLED;
}

BOOL PendingRefusalText(PendingUpdateResult result, const PendingVersions& versions, char* text, size_t size)
{
    switch (result)
    {
    case PENDING_REJECTED:
        FormatText(text, size, "The downloaded reference file was not installed: its signature is not valid. %s",
                   kGoesOn);
        return TRUE;
    case PENDING_NOT_NEWER:
        FormatText(text, size,
                   "The downloaded reference file was not installed: its version %s is not newer than the version "
                   "%s of the reference file in use. %s",
                   versions.pending, versions.installed, kGoesOn);
        return TRUE;
    case PENDING_VERSION_UNREADABLE:
        FormatText(text, size, "The downloaded reference file was not installed: its version cannot be read. %s",
                   kGoesOn);
        return TRUE;
    case PENDING_INSTALLED_UNREADABLE:
        FormatText(text, size,
                   "The downloaded reference file was not installed: the version of the reference file in use "
                   "cannot be read, so the download cannot be known to be newer. %s",
                   kGoesOn);
        return TRUE;
    case PENDING_NONE:
    case PENDING_INSTALLED:
        break;
    }
    // For results that have no message, the text is emptied when there is room, and FALSE tells
    // the caller to show nothing.
    if (size)
        text[0] = '\0';
    return FALSE;
}
