#pragma once
// The seal of the undo journal: a keyed MAC (HMAC-SHA-256 through CryptoAPI's RSA and AES
// provider) over the journal's bytes, so that a journal changed in any byte, cut short, or written
// by anyone but this installation's program is known as such before anything of it is undone.
//
// The key is the installation's journal secret: 32 random bytes (CryptGenRandom) made on first
// need and kept protected by DPAPI for the machine (CryptProtectData, CRYPTPROTECT_LOCAL_MACHINE)
// in the binary value "Secret" of HKLM\SOFTWARE\Sentrova\Journal (the 64-bit view on 64-bit
// Windows, so both builds share it). Only Administrators and SYSTEM may read or change that key:
// the accounts that may make the repairs at all. Where the secret cannot be read or made (a
// standard account, a system without SHA-256 or DPAPI) no sealed journal can be written or checked.

#include <windows.h>
#include <wincrypt.h>

#include <string>

enum
{
    JOURNAL_SECRET_BYTES = 32,
    JOURNAL_SEAL_DIGITS = 64   // hexadecimal digits of a seal (HMAC-SHA-256)
};

// An HMAC-SHA-256 over bytes given piece by piece, whose value can be taken at any point while
// more bytes follow.
class CJournalMac
{
public:
    CJournalMac() = default;
    ~CJournalMac() { Reset(); }
    CJournalMac(const CJournalMac&) = delete;
    CJournalMac& operator=(const CJournalMac&) = delete;

    // Begins an empty message under the key; FALSE when the system offers no HMAC-SHA-256.
    BOOL Start(const std::string& key);
    BOOL Add(const void* data, size_t size);
    // The MAC of every byte added so far, as JOURNAL_SEAL_DIGITS upper-case hexadecimal digits.
    BOOL Current(std::string* digits) const;
    BOOL IsStarted() const { return m_hash != 0; }
    void Reset();

private:
    HCRYPTPROV m_provider = 0;
    HCRYPTKEY m_key = 0;
    HCRYPTHASH m_hash = 0;
};

// The installation's journal secret, made and stored first when there is none; FALSE when it can
// be neither read nor made (the reason is traced).
BOOL LoadJournalSecret(std::string* secret);

// Whether two seals are equal, compared in a time that does not depend on where they differ.
bool SameSeal(const std::string& a, const std::string& b);
