#pragma once
// Online update of the reference library ("sentrova.dll") and the help file, the two actions of
// the Help & Update panel. Runs on the user-interface thread and blocks it while the makers'
// server answers.
//
// Server: the makers' web server, "update.sentrova.com" unless the setting
// HKCU\Software\Sentrova\Update "Server" names another host (with an optional ":port"). The
// setting selects only where to ask: what is kept must still be signed with a trusted key.
//
// Files, all in the current directory:
//   "~update.part"  the library while it is downloaded; never left behind
//   "~update.sig"   the verified signature of the pending library (see base/signature.h)
//   "~update.dll"   the pending library, installed by the next start-up (pending_update.h)
// A download is kept only when its Content-Length was met, its detached signature
// ("download/sentrova.dll.sig") verifies with a trusted key over the version text and the
// library bytes, it names "sentrova.dll", and its version is higher than the loaded one.

#include <windows.h>
#include <stddef.h>

#include "base/signature.h"
#include "update/http_fetch.h"

#define UPDATE_SETTINGS_KEY "Software\\Sentrova\\Update"
#define UPDATE_SERVER_VALUE "Server"
#define UPDATE_DEFAULT_SERVER "update.sentrova.com"

enum
{
    UPDATE_URL_SIZE = 260,
    UPDATE_SERVER_SIZE = 128,
    VERSION_PAGE_MAX_LENGTH = 64 * 1024,
    LIBRARY_MAX_LENGTH = 64 * 1024 * 1024
};

// The server to ask: the setting when it is a plain host name or address with an optional
// ":port", otherwise the built-in default.
void GetUpdateServer(char* server, size_t size);

// 1 when the version page "sversion.htm" could be read, holds "<version>" and a later
// "</version>", and the text between them is dotted numbers higher than currentVersion;
// otherwise 0. A text that differs only in letter case, or a lower one, is not new.
int CheckForNewVersion(const char* currentVersion);

enum DownloadOutcome
{
    DOWNLOAD_INSTALLED,          // "~update.dll" and "~update.sig" are in place
    DOWNLOAD_NO_CONNECTION,
    DOWNLOAD_NOT_SENT,           // error page, no Content-Length, or more than LIBRARY_MAX_LENGTH
    DOWNLOAD_INCOMPLETE,         // fewer bytes than announced, or a failed read
    DOWNLOAD_SIGNATURE_INCOMPLETE,  // the same for the signature file
    DOWNLOAD_NOT_SAVED,          // a file of the current directory could not be written
    DOWNLOAD_NOT_SIGNED,         // no signature file, or one that is malformed or names another file
    DOWNLOAD_BAD_SIGNATURE,      // the signature does not verify: altered, or another key
    DOWNLOAD_CANNOT_VERIFY,      // this system has no SHA-256 signature support
    DOWNLOAD_NOT_NEWER           // validly signed, but not higher than the loaded version
};

// Downloads "download/" + fileName into the open file; FETCH_OK only when the response was a
// 200 with a Content-Length of at most LIBRARY_MAX_LENGTH that was met.
FetchStatus DownloadReferenceFile(const char* fileName, HANDLE file);

// Fetches the signature and the library, verifies them against keys and currentVersion, and
// on success leaves "~update.dll" and "~update.sig". On any failure neither they nor
// "~update.part" exist afterwards. *signedVersion gets the signed version when there is one.
DownloadOutcome DownloadSignedUpdate(const char* currentVersion, const CTrustedKeys& keys, char* signedVersion,
                                     size_t signedVersionSize);

// The whole "Online Update" action with its questions and messages, owned by `owner`.
void RunOnlineUpdate(HWND owner);

// "Help me": opens "sentrova.chm" of the current directory with the shell (the one beside the
// program when the working folder is the per-user one, app/working_folder.h).
void OpenHelpFile(HWND owner);
