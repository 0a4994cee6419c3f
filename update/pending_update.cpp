#include "update/pending_update.h"

#include "base/handles.h"
#include "base/trace.h"

namespace
{
bool IsReadable(const char* name)
{
    CHandle file(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    return file.IsValid();
}

bool NamesTheLibrary(const CSignatureFile& signature)
{
    const char* file = SignatureAttribute(signature, "File");
    return file && lstrcmpiA(file, INSTALLED_LIBRARY_FILE) == 0;
}
}

PendingUpdateResult InstallPendingUpdate(const CTrustedKeys& keys)
{
    if (!IsReadable(PENDING_UPDATE_FILE))
    {
        DeleteFileA(PENDING_SIGNATURE_FILE);
        return PENDING_NONE;
    }
    // The file may have been replaced since it was downloaded: it must still be what the makers
    // signed before it is loaded into the program.
    CSignatureFile signature;
    SignedFileCheck check = VerifySignedFileOnDisk(PENDING_UPDATE_FILE, PENDING_SIGNATURE_FILE, keys, &signature);
    if (check != SIGNED_FILE_VALID || !NamesTheLibrary(signature))
    {
        SV_TRACE("update: pending library rejected (check %d)", static_cast<int>(check));
        DeleteFileA(PENDING_UPDATE_FILE);
        DeleteFileA(PENDING_SIGNATURE_FILE);
        return PENDING_REJECTED;
    }
    DeleteFileA(INSTALLED_LIBRARY_FILE);
    MoveFileA(PENDING_UPDATE_FILE, INSTALLED_LIBRARY_FILE);
    DeleteFileA(PENDING_SIGNATURE_FILE);
    return PENDING_INSTALLED;
}
