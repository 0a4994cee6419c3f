/*
 * Checks a server for a newer reference library and downloads it together with its signature file.
 * CheckForNewVersion reads a small version page and compares the text between its version tags
 * with the current version. DownloadSignedUpdate fetches the signature file into memory and the
 * library into a part file, then verifies the library against the signature and the trusted keys.
 * It also requires the signed version to be higher. Only then does it keep the signature file and
 * rename the part file to the pending name. Every failure deletes the update files, and
 * RunOnlineUpdate shows the outcome in a message box.
 */
#include "update/online_update.h"

#include <shellapi.h>
#include <string.h>

#include "app/globals.h"
#include "app/working_folder.h"
#include "base/handles.h"
#include "base/regutil.h"
#include "base/textout.h"
#include "base/trace.h"
#include "update/pending_update.h"
#include "update/version_text.h"

namespace
{
const char kVersionPage[] = "sversion.htm";
const char kLibraryName[] = "sentrova.dll";
const char kSignatureSuffix[] = ".sig";
const char kPartFile[] = "~update.part";
const char kOpenTag[] = "<version>";
const char kCloseTag[] = "</version>";
const char kCaption[] = "Update";

bool IsServerCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A host name or IPv4 address with an optional ":port": nothing that could add a path, a
// user name or another scheme to the URL.
bool IsPlainServer(const char* text)
{
    const char* p = text;
    while (IsServerCharacter(*p))
        ++p;
    if (p == text)
        return false;
    // The port may have one to five digits: "host:8080" passes, while "host:" and "host:123456"
    // fail. Any other character, such as '/', '@' or '?', makes the whole text fail.
    if (*p == ':')
    {
        const char* digits = ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (p == digits || p - digits > 5)
            return false;
    }
    return *p == '\0';
}

// "http://SERVER/" + path into a 260-byte buffer; FALSE when it does not fit.
BOOL FormatServerUrl(char* url, size_t size, const char* path)
{
    char server[UPDATE_SERVER_SIZE];
    GetUpdateServer(server, sizeof(server));
    int length = FormatText(url, size, "http://%s/%s", server, path);
    // The text must leave a spare byte: with size 260 a length of 258 passes and 259 fails; a
    // length of 0 or less also fails.
    return length > 0 && static_cast<size_t>(length) < size - 1;
}

// The text between the first "<version>" and the next "</version>", cut to size - 1 bytes.
BOOL ExtractVersion(char* page, char* version, size_t size)
{
    char* open = strstr(page, kOpenTag);
    if (!open)
        return FALSE;
    char* close = strstr(open, kCloseTag);
    if (!close)
        return FALSE;
    *close = '\0';
    CopyText(version, size, open + strlen(kOpenTag));
    return TRUE;
}

// Removes what a download may have left; a pending update is only ever complete and verified.
void RemoveUpdateFiles()
{
    DeleteFileA(kPartFile);
    DeleteFileA(PENDING_UPDATE_FILE);
    DeleteFileA(PENDING_SIGNATURE_FILE);
}

// FETCH_OK maps to DOWNLOAD_INSTALLED, which FetchSignature and FetchAndVerifyLibrary use to mean
// that step succeeded; write failures and any unlisted status become DOWNLOAD_NOT_SAVED.
DownloadOutcome FromFetch(FetchStatus status)
{
    switch (status)
    {
    case FETCH_OK:
        return DOWNLOAD_INSTALLED;
    case FETCH_NO_CONNECTION:
        return DOWNLOAD_NO_CONNECTION;
    case FETCH_HTTP_ERROR:
    case FETCH_NO_LENGTH:
    case FETCH_TOO_LARGE:
        return DOWNLOAD_NOT_SENT;
    case FETCH_INCOMPLETE:
        return DOWNLOAD_INCOMPLETE;
    case FETCH_WRITE_FAILED:
        break;
    }
    return DOWNLOAD_NOT_SAVED;
}

DownloadOutcome FetchSignature(CSignatureFile* signature)
{
    char name[MAX_PATH];
    FormatText(name, sizeof(name), "%s%s", kLibraryName, kSignatureSuffix);
    char path[UPDATE_URL_SIZE];
    FormatText(path, sizeof(path), "download/%s", name);
    char url[UPDATE_URL_SIZE];
    if (!FormatServerUrl(url, sizeof(url), path))
        return DOWNLOAD_NO_CONNECTION;
    BYTE bytes[SIGNATURE_FILE_MAX_SIZE];
    CMemorySink sink(bytes, sizeof(bytes));
    // The buffer's capacity is also the size limit, so an announced length above it gives
    // FETCH_TOO_LARGE before any byte is read.
    FetchStatus status = FetchUrl(url, sizeof(bytes), &sink);
    // A library without its signature file is an unsigned library.
    if (status == FETCH_HTTP_ERROR || status == FETCH_TOO_LARGE)
        return DOWNLOAD_NOT_SIGNED;
    // Cut off on the way: the signature file is what is incomplete, not the library.
    if (status == FETCH_INCOMPLETE)
        return DOWNLOAD_SIGNATURE_INCOMPLETE;
    if (status != FETCH_OK)
        return FromFetch(status);
    const char* file = NULL;
    // The file must parse, carry a File attribute, and name this library, ignoring case; failing
    // any of these counts as unsigned.
    if (!ParseSignatureFile(bytes, sink.Size(), signature) || !(file = SignatureAttribute(*signature, "File")) ||
        lstrcmpiA(file, kLibraryName) != 0)
        return DOWNLOAD_NOT_SIGNED;
    return DOWNLOAD_INSTALLED;
}

DownloadOutcome FromSignedFileCheck(SignedFileCheck check)
{
    switch (check)
    {
    case SIGNED_FILE_VALID:
        return DOWNLOAD_INSTALLED;
    case SIGNED_FILE_NO_FILE:
        return DOWNLOAD_NOT_SAVED;
    case SIGNED_FILE_NO_SIGNATURE:
        return DOWNLOAD_NOT_SIGNED;
    case SIGNED_FILE_INVALID:
        return DOWNLOAD_BAD_SIGNATURE;
    case SIGNED_FILE_UNAVAILABLE:
        break;
    }
    // SIGNED_FILE_UNAVAILABLE and any unlisted value both become DOWNLOAD_CANNOT_VERIFY.
    return DOWNLOAD_CANNOT_VERIFY;
}

// Downloads the library into "~update.part" and checks it; the part file is the caller's to
// remove or rename.
DownloadOutcome FetchAndVerifyLibrary(const CSignatureFile& signature, const CTrustedKeys& keys)
{
    {
        // The inner scope closes the part file before VerifyFileSignature opens it by name, so no
        // write handle is still open during the check.
        CHandle part(CreateFileA(kPartFile, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, NULL));
        if (!part.IsValid())
            return DOWNLOAD_NOT_SAVED;
        // On failure the partial part file stays on disk; DownloadSignedUpdate removes it through
        // RemoveUpdateFiles.
        DownloadOutcome fetched = FromFetch(DownloadReferenceFile(kLibraryName, part));
        if (fetched != DOWNLOAD_INSTALLED)
            return fetched;
    }
    return FromSignedFileCheck(VerifyFileSignature(kPartFile, signature, keys));
}

BOOL WriteWholeFile(const char* name, const void* data, DWORD size)
{
    CHandle file(CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    DWORD written = 0;
    // A short write counts as failure, like a file that cannot be created.
    return file.IsValid() && WriteFile(file, data, size, &written, NULL) && written == size;
}

// The signature file beside the pending library, then the library under its pending name.
BOOL KeepVerifiedUpdate(const CSignatureFile& signature)
{
    // The library is moved into place only after its signature file has been written; if that
    // write fails, the part file is left for the caller to remove. MOVEFILE_REPLACE_EXISTING
    // replaces any earlier pending library.
    return WriteWholeFile(PENDING_SIGNATURE_FILE, signature.text, signature.size) &&
           MoveFileExA(kPartFile, PENDING_UPDATE_FILE, MOVEFILE_REPLACE_EXISTING);
}

const char* OutcomeText(DownloadOutcome outcome)
{
    switch (outcome)
    {
    case DOWNLOAD_INSTALLED:
        return "Update Successfully! Please Reload it";
    case DOWNLOAD_NO_CONNECTION:
        return "Can't connect to the update server. Nothing was installed; Sentrova keeps its current reference file.";
    case DOWNLOAD_NOT_SENT:
        return "The update server did not send the new reference file. Nothing was installed; Sentrova keeps its "
               "current reference file.";
    case DOWNLOAD_INCOMPLETE:
        return "The download of the new reference file was incomplete. Nothing was installed; Sentrova keeps its "
               "current reference file.";
    case DOWNLOAD_SIGNATURE_INCOMPLETE:
        return "The download of the signature file of the new reference file was incomplete. Nothing was "
               "installed; Sentrova keeps its current reference file.";
    case DOWNLOAD_NOT_SAVED:
        return "The new reference file could not be saved in the program's folder. Nothing was installed; Sentrova "
               "keeps its current reference file.";
    case DOWNLOAD_NOT_SIGNED:
        return "The new reference file is not signed by the makers of Sentrova. It was not installed; Sentrova "
               "keeps its current reference file.";
    case DOWNLOAD_BAD_SIGNATURE:
        return "The signature of the new reference file is not valid: the file was altered or signed by someone "
               "else. It was not installed; Sentrova keeps its current reference file.";
    case DOWNLOAD_CANNOT_VERIFY:
        return "Windows cannot check the signature of the new reference file (Windows XP needs Service Pack 3). "
               "It was not installed; Sentrova keeps its current reference file.";
    case DOWNLOAD_NOT_NEWER:
        return "The reference file on the update server is not newer than the one in use. It was not installed; "
               "Sentrova keeps its current reference file.";
    }
    // An unlisted outcome gives an empty message.
    return "";
}
}

void GetUpdateServer(char* server, size_t size)
{
    char setting[UPDATE_SERVER_SIZE];
    // A setting that is missing, unreadable or not a plain host name falls back to the default
    // server.
    if (ReadRegString(HKEY_CURRENT_USER, UPDATE_SETTINGS_KEY, UPDATE_SERVER_VALUE, setting, sizeof(setting)) &&
        IsPlainServer(setting))
    {
        CopyText(server, size, setting);
        return;
    }
    CopyText(server, size, UPDATE_DEFAULT_SERVER);
}

int CheckForNewVersion(const char* currentVersion)
{
    char url[UPDATE_URL_SIZE];
    // Returns 0 both for "no newer version" and for any failure on the way, so RunOnlineUpdate
    // reports both as no new version.
    if (!FormatServerUrl(url, sizeof(url), kVersionPage))
        return 0;
    CHttpGet get;
    if (get.Open(url) != FETCH_OK)
        return 0;
    LONGLONG length = 0;
    // The length comes from the server: a huge or negative one must not size an allocation.
    if (!get.ContentLength(&length) || length < 0 || length > VERSION_PAGE_MAX_LENGTH)
        return 0;
    // The extra byte lies outside the sink's capacity, so even a full body leaves one byte after
    // it for the text that strstr searches to end in.
    CHeapBlock page(static_cast<SIZE_T>(length) + 1);
    if (!page.Get())
        return 0;
    CMemorySink sink(page.As<BYTE>(), static_cast<DWORD>(length));
    if (get.ReadBody(length, &sink) != FETCH_OK)
        return 0;

    char offered[REF_VERSION_TEXT_SIZE];
    memset(offered, 0, sizeof(offered));
    if (!ExtractVersion(page.As<char>(), offered, sizeof(offered)))
        return 0;
    // An offer equal to the current version (ignoring case) is not new; otherwise IsHigherVersion
    // decides, so an older offer also gives 0.
    if (lstrcmpiA(offered, currentVersion) == 0)
        return 0;
    return IsHigherVersion(offered, currentVersion) ? 1 : 0;
}

FetchStatus DownloadReferenceFile(const char* fileName, HANDLE file)
{
    char path[UPDATE_URL_SIZE];
    FormatText(path, sizeof(path), "download/%s", fileName);
    char url[UPDATE_URL_SIZE];
    if (!FormatServerUrl(url, sizeof(url), path))
        return FETCH_NO_CONNECTION;
    CFileSink sink(file);
    // LIBRARY_MAX_LENGTH is checked against the announced length before any byte reaches the file.
    return FetchUrl(url, LIBRARY_MAX_LENGTH, &sink);
}

DownloadOutcome DownloadSignedUpdate(const char* currentVersion, const CTrustedKeys& keys, char* signedVersion,
                                     size_t signedVersionSize)
{
    // The buffer is cleared first so the caller's trace shows an empty version when no signature
    // was read; a size of 0 leaves it untouched.
    if (signedVersionSize)
        signedVersion[0] = '\0';
    // Removes leftovers of an earlier attempt, so a stale part or pending file cannot be taken for
    // this download.
    RemoveUpdateFiles();

    CSignatureFile signature;
    DownloadOutcome outcome = FetchSignature(&signature);
    if (outcome != DOWNLOAD_INSTALLED)
        return outcome;
    const char* version = SignatureAttribute(signature, "Version");
    if (!version)
        return DOWNLOAD_NOT_SIGNED;
    // The version is copied out before the library is fetched, so the caller can show it even when
    // the library later fails.
    CopyText(signedVersion, signedVersionSize, version);

    outcome = FetchAndVerifyLibrary(signature, keys);
    // Only a library whose signature holds can vouch for its version: the version is checked
    // after the signature, so an unsigned file is reported as unsigned, never as old.
    if (outcome == DOWNLOAD_INSTALLED && !IsHigherVersion(version, currentVersion))
        outcome = DOWNLOAD_NOT_NEWER;
    if (outcome == DOWNLOAD_INSTALLED && !KeepVerifiedUpdate(signature))
        outcome = DOWNLOAD_NOT_SAVED;
    // Any failure, a library that is not newer included, deletes the part file and both pending
    // files.
    if (outcome != DOWNLOAD_INSTALLED)
        RemoveUpdateFiles();
    return outcome;
}

void RunOnlineUpdate(HWND owner)
{
    // With a per-user working folder the update cannot be stored, so the user is told write access
    // is needed and nothing is fetched.
    if (WorkingFolderIsPerUser())
    {
        ReportUpdateNeedsWriteAccess(owner);
        return;
    }
    // The version page is checked before the user is asked, so no prompt appears unless a higher
    // version was offered.
    if (!CheckForNewVersion(g_szRefVersion))
    {
        MessageBoxA(owner, "No new version found", kCaption, MB_OK);
        return;
    }
    if (MessageBoxA(owner, "Find a new reference file, Do you want to update?", kCaption, MB_YESNO) != IDYES)
        return;
    char version[REF_VERSION_TEXT_SIZE];
    DownloadOutcome outcome =
        DownloadSignedUpdate(g_szRefVersion, TrustedSigningKeys(), version, sizeof(version));
    SV_TRACE("update: outcome %d, signed version '%s'", static_cast<int>(outcome), version);
    // The caption reads "Success" only for an installed update; every other outcome uses the plain
    // update caption.
    MessageBoxA(owner, OutcomeText(outcome), outcome == DOWNLOAD_INSTALLED ? "Success" : kCaption, MB_OK);
}

void OpenHelpFile(HWND owner)
{
    char path[MAX_PATH];
    // The shell opens the help file with the program associated with its type.
    ShellExecuteA(owner, "open", ShippedFile("sentrova.chm", path, sizeof(path)), NULL, NULL, SW_SHOWNORMAL);
}
