/*
 * Finds the cleaner files in a folder, judges each one and builds the list the program shows.
 * ReadCleaners collects the exact ".scl" names and sorts them without regard to case. It then runs
 * ReadCleaner on each: CheckSignedCleaner checks the signature and the form, and CheckUse checks
 * the installation and the dates only when the first step left the entry ready. After all files
 * are read, MarkDuplicates runs, and only then are list identifiers and display names set, because
 * both depend on the final status.
 */
#include "cleanerserver/cleaner_catalogue.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/handles.h"
#include "base/lineio.h"
#include "cleanerserver/cleaner_messages.h"
#include "comserver/ComServer.h"

namespace
{
const char kExtension[] = ".scl";
const char kSignatureExtension[] = ".sig";

struct CStatusLabel
{
    CleanerStatus status;
    const char* label;
};

// Short enough to leave room for a few letters of the file name in 14 characters.
const CStatusLabel kLabels[] = {
    {CLEANER_UNSIGNED, "Unsigned"}, {CLEANER_ALTERED, "Altered"},   {CLEANER_UNVERIFIED, "Unchecked"},
    {CLEANER_DAMAGED, "Damaged"},   {CLEANER_FOREIGN, "Other PC"},  {CLEANER_EXPIRED, "Expired"},
    {CLEANER_NOT_YET_VALID, "Misdated"}, {CLEANER_DUPLICATE, "Duplicate"},
};

// "*.scl" also finds longer extensions through their short names: keep the exact ones.
bool HasCleanerExtension(const char* name)
{
    // A name must have at least one character before the extension: "bob.scl" (7 > 4) passes,
    // while a file named just ".scl" (4, not more than 4) is skipped.
    size_t length = strlen(name);
    size_t extensionLength = sizeof(kExtension) - 1;
    return length > extensionLength && lstrcmpiA(name + length - extensionLength, kExtension) == 0;
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
}

// Zero-fills the buffer first so the name is NUL-terminated whatever is copied. A ready cleaner
// shows its own name. Any other entry shows its status label, ": " and the file name without
// ".scl", cut to the buffer: "Unsigned: bob" fits whole, while "Duplicate: " leaves only three
// letters of a longer name.
void SetDisplayName(CCleanerEntry* entry)
{
    memset(entry->displayName, 0, sizeof(entry->displayName));
    if (entry->status == CLEANER_READY)
    {
        memcpy(entry->displayName, entry->cleaner.name, sizeof(entry->displayName) - 1);
        return;
    }
    const char* label = "";
    for (const CStatusLabel& candidate : kLabels)
    {
        if (candidate.status == entry->status)
            label = candidate.label;
    }
    // The file name is known to end in ".scl" (ReadCleaners keeps no other), so removing the
    // extension's length cannot underflow.
    std::string base = entry->fileName.substr(0, entry->fileName.size() - (sizeof(kExtension) - 1));
    std::string text = std::string(label) + ": " + base;
    size_t length = std::min(text.size(), sizeof(entry->displayName) - 1);
    memcpy(entry->displayName, text.data(), length);
}

// The whole file, read at once with read sharing only, so nobody writes it meanwhile.
BOOL ReadCleanerBytes(const std::string& path, std::string* bytes, std::string* why)
{
    DWORD error = 0;
    if (!ReadWholeFile(path.c_str(), FILE_SHARE_READ, CLEANER_MAX_BYTES, bytes, &error))
    {
        *why = error == ERROR_FILE_TOO_LARGE ? "it is larger than 1 MB, which no cleaner is"
                                             : "it cannot be read: " + SystemErrorText(error);
        return FALSE;
    }
    // An empty file is refused here, before the signature is checked or the file is parsed.
    if (bytes->empty())
    {
        *why = "it is empty";
        return FALSE;
    }
    return TRUE;
}

// FALSE for a missing or unopenable file, an empty file, one larger than SIGNATURE_FILE_MAX_SIZE,
// or a short read. The size check runs before the read, so the file always fits the stack buffer.
BOOL ReadSignature(const std::string& path, CSignatureFile* signature)
{
    CHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             NULL));
    if (!file.IsValid())
        return FALSE;
    char bytes[SIGNATURE_FILE_MAX_SIZE];
    DWORD read = 0;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > SIGNATURE_FILE_MAX_SIZE)
        return FALSE;
    if (!ReadFile(file, bytes, static_cast<DWORD>(size.QuadPart), &read, NULL) || read != size.QuadPart)
        return FALSE;
    return ParseSignatureFile(bytes, read, signature);
}

std::string Day(CleanerDay day)
{
    char text[16];
    FormatDay(day, text, sizeof(text));
    return text;
}

// Everything but the installation and the dates: the signature and the form.
void CheckSignedCleaner(const std::string& folder, CCleanerEntry* entry, const CTrustedKeys& keys)
{
    // The steps run in a fixed order: the signature file exists, it parses, the cleaner's bytes
    // can be read, the signature holds over those bytes, it names this file, and the bytes form a
    // cleaner. The first step that fails sets the status and reason and ends the check.
    std::string path = folder + "\\" + entry->fileName;
    std::string signaturePath = path + kSignatureExtension;
    std::string signatureName = entry->fileName + kSignatureExtension;
    // Several kilobytes: kept off the stack of whichever thread calls in.
    std::vector<CSignatureFile> space(1);
    CSignatureFile* signature = &space[0];
    if (GetFileAttributesA(signaturePath.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        entry->status = CLEANER_UNSIGNED;
        entry->reason = "it is not signed by Sentrova's makers (its signature file \"" + signatureName +
                        "\" is missing).";
        return;
    }
    if (!ReadSignature(signaturePath, signature))
    {
        entry->status = CLEANER_UNSIGNED;
        entry->reason = "its signature file \"" + signatureName + "\" cannot be read or is not well formed.";
        return;
    }
    std::string bytes;
    std::string why;
    if (!ReadCleanerBytes(path, &bytes, &why))
    {
        entry->status = CLEANER_DAMAGED;
        entry->reason = why + ".";
        return;
    }
    switch (VerifySignatureFile(*signature, bytes.data(), static_cast<DWORD>(bytes.size()), keys))
    {
    case SIGNATURE_VALID:
        break;
    case SIGNATURE_INVALID:
        entry->status = CLEANER_ALTERED;
        entry->reason = "its signature does not hold: it was changed after Sentrova's makers signed it, or they "
                        "did not sign it.";
        return;
    case SIGNATURE_UNAVAILABLE:
        entry->status = CLEANER_UNVERIFIED;
        entry->reason = "this system cannot check signatures (Windows XP needs its Service Pack 3).";
        return;
    }
    // A missing "File" attribute counts as altered. The comparison ignores case, so a valid
    // signature still fails once its cleaner is renamed, for example to "other.scl".
    const char* signedName = SignatureAttribute(*signature, "File");
    if (!signedName || lstrcmpiA(signedName, entry->fileName.c_str()) != 0)
    {
        entry->status = CLEANER_ALTERED;
        entry->reason = std::string("its signature was made for another file (\"") + (signedName ? signedName : "") +
                        "\"); the makers' files must keep their names.";
        return;
    }
    // The cleaner is parsed from the same bytes the signature was verified over, so what runs is
    // exactly what was signed.
    if (!ParseCleaner(bytes.data(), bytes.size(), &entry->cleaner, &why))
    {
        entry->status = CLEANER_DAMAGED;
        entry->reason = "it is not a well-formed cleaner: " + why + ".";
        return;
    }
    entry->status = CLEANER_READY;
}

void CheckUse(CCleanerEntry* entry, const char* installationId, CleanerDay today)
{
    const CCleaner& cleaner = entry->cleaner;
    // A null installation identifier makes every cleaner foreign.
    if (!installationId || lstrcmpiA(cleaner.installation, installationId) != 0)
    {
        entry->status = CLEANER_FOREIGN;
        entry->reason = "it was made for another installation of Sentrova.";
        return;
    }
    // The last valid day is included: with made = day 100, today = 100 + CLEANER_VALID_DAYS still
    // passes, and one day later the cleaner has expired.
    CleanerDay last = cleaner.made + CLEANER_VALID_DAYS;
    if (today > last)
    {
        entry->status = CLEANER_EXPIRED;
        entry->reason = "it was made on " + Day(cleaner.made) + " and could be used until " + Day(last) +
                        ". The computer has changed since then: ask for a new cleaner.";
        return;
    }
    // A day of difference is the time zones' doing.
    if (cleaner.made > today + 1)
    {
        entry->status = CLEANER_NOT_YET_VALID;
        entry->reason = "it is dated " + Day(cleaner.made) + ", later than today (" + Day(today) +
                        "): check the computer's date.";
    }
}

// Each ready entry whose identifier another ready or duplicate entry shares is marked a duplicate.
// Because already-marked entries still count, every member of the group ends up marked: with A and
// B both at id 7, A is marked because of B, then B is marked because of A.
void MarkDuplicates(std::vector<CCleanerEntry>* entries)
{
    for (CCleanerEntry& entry : *entries)
    {
        if (entry.status != CLEANER_READY)
            continue;
        for (const CCleanerEntry& other : *entries)
        {
            if (&other == &entry || (other.status != CLEANER_READY && other.status != CLEANER_DUPLICATE) ||
                other.cleaner.id != entry.cleaner.id)
                continue;
            char id[16];
            snprintf(id, sizeof(id), "%ld", static_cast<long>(entry.cleaner.id));
            entry.status = CLEANER_DUPLICATE;
            entry.reason = "\"" + other.fileName + "\" carries the same identifier " + id +
                           "; keep only one of the two in the Cleaners folder.";
            break;
        }
    }
}
}

BOOL CleanersFolder(std::string* folder)
{
    char modulePath[MAX_PATH] = {0};
    DWORD length = GetModuleFileNameA(comserver::Module(), modulePath, sizeof(modulePath));
    // GetModuleFileNameA returns the buffer size when it has cut the path short, so a length of
    // MAX_PATH or more is refused as well as 0.
    if (length == 0 || length >= sizeof(modulePath))
        return FALSE;
    char* lastSlash = strrchr(modulePath, '\\');
    if (!lastSlash)
        return FALSE;
    *lastSlash = '\0';
    *folder = std::string(modulePath) + "\\Cleaners";
    return TRUE;
}

void ReadCleaner(const std::string& folder, const std::string& fileName, const char* installationId,
                 const CTrustedKeys& keys, CleanerDay today, CCleanerEntry* entry)
{
    // Every field the checks set is reset first, so an entry that is used again carries no old
    // reason. The status starts as damaged and becomes ready only when CheckSignedCleaner gets
    // through all its steps.
    entry->fileName = fileName;
    entry->status = CLEANER_DAMAGED;
    entry->reason.clear();
    entry->listId = 0;
    CheckSignedCleaner(folder, entry, keys);
    if (entry->status == CLEANER_READY)
        CheckUse(entry, installationId, today);
}

std::vector<CCleanerEntry> ReadCleaners(const std::string& folder, const char* installationId,
                                        const CTrustedKeys& keys, CleanerDay today)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    CFindHandle find;
    std::string pattern = folder + "\\*" + kExtension;
    for (bool more = find.First(pattern.c_str(), &found); more; more = find.Next(&found))
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && HasCleanerExtension(found.cFileName))
            names.push_back(found.cFileName);
    }
    // The search handle is closed before any file is opened for reading.
    find.Close();
    std::sort(names.begin(), names.end(), LessNoCase);

    std::vector<CCleanerEntry> entries(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        ReadCleaner(folder, names[i], installationId, keys, today, &entries[i]);
    // Duplicates are marked only once every entry has been read, because a cleaner's twin may come
    // later in the sorted list.
    MarkDuplicates(&entries);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        CCleanerEntry& entry = entries[i];
        // A cleaner that is not ready gets minus its place plus one: the third entry in the list
        // gets -3. Since ParseId accepts only identifiers of 1 or more, these negative values
        // never clash with a real one.
        entry.listId = entry.status == CLEANER_READY ? entry.cleaner.id : -static_cast<LONG>(i + 1);
        SetDisplayName(&entry);
    }
    return entries;
}
