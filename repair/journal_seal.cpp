/*
 * Seals undo journals with an HMAC-SHA-256 keyed by one secret per machine. LoadJournalSecret
 * opens or creates the HKLM key while holding a named mutex, reads the DPAPI-protected secret, and
 * makes a new one only when the value does not exist yet. CJournalMac imports that secret as a raw
 * HMAC key and takes bytes piece by piece. It reads its value from a duplicate hash, so hashing
 * can continue afterwards. Start must come before Add or Current, and Reset frees the provider,
 * key and hash. SameSeal compares two hexadecimal seals without stopping at the first difference.
 */
#include "repair/journal_seal.h"

#include <sddl.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "base/handles.h"
#include "base/trace.h"

// The headers offer SHA-256 only to programs built for XP SP3 and later; the provider says at run
// time whether it has it (12: ALG_SID_SHA_256).
#ifndef CALG_SHA_256
#define CALG_SHA_256 (ALG_CLASS_HASH | ALG_TYPE_ANY | 12)
#endif
#ifndef CRYPT_IPSEC_HMAC_KEY
#define CRYPT_IPSEC_HMAC_KEY 0x00000100
#endif
#ifndef KEY_WOW64_64KEY
#define KEY_WOW64_64KEY 0x0100
#endif

namespace
{
const char kSecretKey[] = "SOFTWARE\\Sentrova\\Journal";
const char kSecretValue[] = "Secret";
// Full control for Administrators and SYSTEM, nobody else; not inherited from the parent.
const char kSecretKeySecurity[] = "D:P(A;OICI;GA;;;BA)(A;OICI;GA;;;SY)";
// Two runs of the program making the secret at once would each keep another one.
const char kSecretMutex[] = "SentrovaJournalSecret";
// Ten seconds. CMutexHold only records whether it got the mutex, and LoadJournalSecret goes on
// either way.
const DWORD kMutexWaitMs = 10000;

// A key blob for an HMAC key of any length: the RC2 algorithm id with CRYPT_IPSEC_HMAC_KEY is how
// CryptoAPI takes raw HMAC key bytes.
struct CPlainKeyBlob
{
    // Only the first `size` bytes of key are imported, because Start passes a blob length that
    // counts key.size() bytes, not the whole array.
    BLOBHEADER header;
    DWORD size;
    BYTE key[JOURNAL_SECRET_BYTES];
};

// Owns a LocalAlloc'd buffer returned by CryptUnprotectData, CryptProtectData or the SDDL
// conversion; a NULL pointer is left alone.
class CLocalMemory
{
public:
    explicit CLocalMemory(void* memory) : m_memory(memory) {}
    ~CLocalMemory()
    {
        if (m_memory)
            LocalFree(m_memory);
    }
    CLocalMemory(const CLocalMemory&) = delete;
    CLocalMemory& operator=(const CLocalMemory&) = delete;

private:
    void* m_memory;
};

// Built only after RegCreateKeyExA succeeded, so the key it closes is never NULL.
class CKeyOwner
{
public:
    explicit CKeyOwner(HKEY key) : m_key(key) {}
    ~CKeyOwner() { RegCloseKey(m_key); }
    CKeyOwner(const CKeyOwner&) = delete;
    CKeyOwner& operator=(const CKeyOwner&) = delete;

private:
    HKEY m_key;
};

class CMutexHold
{
public:
    explicit CMutexHold(const char* name) : m_mutex(CreateMutexA(NULL, FALSE, name))
    {
        DWORD waited = m_mutex.IsValid() ? WaitForSingleObject(m_mutex, kMutexWaitMs) : WAIT_FAILED;
        // WAIT_ABANDONED also gives this thread the mutex (its last owner ended without releasing
        // it), so it must be released too.
        m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~CMutexHold()
    {
        if (m_held)
            ReleaseMutex(m_mutex);
    }
    CMutexHold(const CMutexHold&) = delete;
    CMutexHold& operator=(const CMutexHold&) = delete;

private:
    CHandle m_mutex;
    bool m_held = false;
};

BOOL Unprotect(const std::vector<BYTE>& stored, std::string* secret)
{
    DATA_BLOB in = {static_cast<DWORD>(stored.size()), const_cast<BYTE*>(stored.data())};
    DATA_BLOB out = {0, NULL};
    if (!CryptUnprotectData(&in, NULL, NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return FALSE;
    CLocalMemory owner(out.pbData);
    // Any plaintext other than 32 bytes is refused. ReadStoredSecret then reports
    // ERROR_INVALID_DATA, and LoadJournalSecret does not overwrite the value.
    if (out.cbData != JOURNAL_SECRET_BYTES)
        return FALSE;
    secret->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // Cleared before the owner's destructor frees the buffer at return.
    SecureZeroMemory(out.pbData, out.cbData);
    return TRUE;
}

// The stored secret; ERROR_FILE_NOT_FOUND when there is none yet.
LONG ReadStoredSecret(HKEY key, std::string* secret)
{
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, kSecretValue, NULL, &type, NULL, &size);
    if (status != ERROR_SUCCESS)
        return status;
    // A non-binary, empty or oversized value counts as unreadable, not missing, so it is never
    // replaced. The 4096 cap bounds the allocation.
    if (type != REG_BINARY || size == 0 || size > 4096)
        return ERROR_INVALID_DATA;
    std::vector<BYTE> stored(size);
    status = RegQueryValueExA(key, kSecretValue, NULL, &type, stored.data(), &size);
    if (status != ERROR_SUCCESS)
        return status;
    // The second query reports the bytes it actually wrote, which can be fewer than the first
    // query's size.
    stored.resize(size);
    return Unprotect(stored, secret) ? ERROR_SUCCESS : static_cast<LONG>(ERROR_INVALID_DATA);
}

// Makes the key readable by Administrators and SYSTEM only. Set again after creation too: a key
// made before (by an older run, or by someone else) gets the same protection.
LONG ProtectSecretKey(HKEY key)
{
    PSECURITY_DESCRIPTOR security = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kSecretKeySecurity, SDDL_REVISION_1, &security, NULL))
        return static_cast<LONG>(GetLastError());
    CLocalMemory owner(security);
    // Only the DACL is replaced; the "P" in the SDDL string stops permissions from being inherited
    // from the parent key.
    return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, security);
}

LONG MakeSecret(HKEY key, std::string* secret)
{
    BYTE fresh[JOURNAL_SECRET_BYTES];
    HCRYPTPROV provider = 0;
    // A verify context needs no stored key container; the provider is used only for random bytes.
    if (!CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return static_cast<LONG>(GetLastError());
    BOOL random = CryptGenRandom(provider, sizeof(fresh), fresh);
    // Taken before CryptReleaseContext, which could change the last error.
    DWORD randomError = GetLastError();
    CryptReleaseContext(provider, 0);
    if (!random)
        return static_cast<LONG>(randomError);
    DATA_BLOB in = {sizeof(fresh), fresh};
    DATA_BLOB out = {0, NULL};
    BOOL protectedOk = CryptProtectData(&in, L"Sentrova journal secret", NULL, NULL, NULL,
                                        CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out);
    DWORD protectError = GetLastError();
    // The plain secret is filled in even when protection fails; LoadJournalSecret clears it in
    // that case.
    secret->assign(reinterpret_cast<const char*>(fresh), sizeof(fresh));
    SecureZeroMemory(fresh, sizeof(fresh));
    if (!protectedOk)
        return static_cast<LONG>(protectError);
    CLocalMemory owner(out.pbData);
    return RegSetValueExA(key, kSecretValue, 0, REG_BINARY, out.pbData, out.cbData);
}

std::string HexDigits(const BYTE* data, DWORD size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(size) * 2, '0');
    for (DWORD i = 0; i < size; ++i)
    {
        text[i * 2] = kDigits[data[i] >> 4];
        text[i * 2 + 1] = kDigits[data[i] & 15];
    }
    return text;
}
}

BOOL CJournalMac::Start(const std::string& key)
{
    Reset();
    // A key longer than JOURNAL_SECRET_BYTES would not fit in CPlainKeyBlob::key; an empty key is
    // refused too.
    if (key.empty() || key.size() > JOURNAL_SECRET_BYTES)
        return FALSE;
    CPlainKeyBlob blob;
    memset(&blob, 0, sizeof(blob));
    blob.header.bType = PLAINTEXTKEYBLOB;
    blob.header.bVersion = CUR_BLOB_VERSION;
    blob.header.aiKeyAlg = CALG_RC2;
    blob.size = static_cast<DWORD>(key.size());
    memcpy(blob.key, key.data(), key.size());
    // For the 32-byte secret: 8 (BLOBHEADER) + 4 + 32 = 44 bytes.
    DWORD blobSize = static_cast<DWORD>(sizeof(BLOBHEADER) + sizeof(DWORD) + key.size());
    HMAC_INFO info;
    memset(&info, 0, sizeof(info));
    info.HashAlgid = CALG_SHA_256;
    // The chain stops at the first failure. Handles already made are freed by Reset below.
    BOOL ready = CryptAcquireContextA(&m_provider, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
                 CryptImportKey(m_provider, reinterpret_cast<const BYTE*>(&blob), blobSize, 0, CRYPT_IPSEC_HMAC_KEY,
                                &m_key) &&
                 CryptCreateHash(m_provider, CALG_HMAC, m_key, 0, &m_hash) &&
                 CryptSetHashParam(m_hash, HP_HMAC_INFO, reinterpret_cast<const BYTE*>(&info), 0);
    // The raw key is wiped from the stack whether the import worked or not.
    SecureZeroMemory(&blob, sizeof(blob));
    if (!ready)
    {
        SV_TRACE("journal seal: no HMAC-SHA-256 here (error %lu)", GetLastError());
        Reset();
    }
    return ready;
}

BOOL CJournalMac::Add(const void* data, size_t size)
{
    // Before Start, or after a failed Start, m_hash is 0 and nothing is hashed.
    return m_hash && CryptHashData(m_hash, static_cast<const BYTE*>(data), static_cast<DWORD>(size), 0);
}

BOOL CJournalMac::Current(std::string* digits) const
{
    // The running hash goes on: its value is taken from a copy.
    HCRYPTHASH copy = 0;
    if (!m_hash || !CryptDuplicateHash(m_hash, NULL, 0, &copy))
        return FALSE;
    BYTE value[64];
    DWORD size = sizeof(value);
    BOOL got = CryptGetHashParam(copy, HP_HASHVAL, value, &size, 0);
    CryptDestroyHash(copy);
    // SHA-256 gives 32 bytes, which is 64 hexadecimal digits, equal to JOURNAL_SEAL_DIGITS; a
    // value of any other length is refused.
    if (!got || size * 2 != JOURNAL_SEAL_DIGITS)
        return FALSE;
    *digits = HexDigits(value, size);
    return TRUE;
}

void CJournalMac::Reset()
{
    if (m_hash)
        CryptDestroyHash(m_hash);
    if (m_key)
        CryptDestroyKey(m_key);
    if (m_provider)
        CryptReleaseContext(m_provider, 0);
    // Zeroed, so a later Reset (for example the destructor's, after a failed Start) frees nothing
    // twice.
    m_hash = 0;
    m_key = 0;
    m_provider = 0;
}

BOOL LoadJournalSecret(std::string* secret)
{
    // Held for the whole read-or-create, so two processes cannot both find no secret and each
    // store their own.
    CMutexHold hold(kSecretMutex);
    HKEY key = NULL;
    DWORD disposition = 0;
    LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSecretKey, 0, NULL, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE | WRITE_DAC | KEY_WOW64_64KEY, NULL, &key,
                                  &disposition);
    if (status != ERROR_SUCCESS)
    {
        // A standard account may still read a secret an administrator made: it may not.
        SV_TRACE("journal seal: cannot open HKLM\\%s (error %ld)", kSecretKey, status);
        return FALSE;
    }
    CKeyOwner owner(key);
    status = ReadStoredSecret(key, secret);
    if (status == ERROR_SUCCESS)
        return TRUE;
    // Only a missing value leads on to creation.
    if (status != ERROR_FILE_NOT_FOUND)
    {
        // A secret that cannot be read is not replaced: the journals sealed with it would be lost.
        SV_TRACE("journal seal: the secret in HKLM\\%s cannot be read (error %ld)", kSecretKey, status);
        return FALSE;
    }
    // The key is locked down before the secret is written into it.
    status = ProtectSecretKey(key);
    if (status == ERROR_SUCCESS)
        status = MakeSecret(key, secret);
    if (status != ERROR_SUCCESS)
    {
        SV_TRACE("journal seal: cannot make the secret in HKLM\\%s (error %ld)", kSecretKey, status);
        secret->clear();
        return FALSE;
    }
    return TRUE;
}

bool SameSeal(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Every byte pair is XORed and ORed in, with no early exit. For example "AB" against "AC":
    // 'B'^'C' is 1, so difference ends at 1 and the result is false.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
