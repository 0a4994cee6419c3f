/*
 * Reads and writes the user's submission settings file, keeping its password sealed for the
 * current Windows user. ReadUserInfo splits each line at its first "=" and unseals a marked
 * password through OpenPassword. WriteUserInfo seals the password through ProtectPassword before
 * writing the five lines. Password bytes pass only through CWipedBuffer and CLocalBlob, which zero
 * their memory when they go out of scope.
 */
#include "cleaner/user_info.h"

#include <wincrypt.h>
#include <string.h>

#include "base/handles.h"
#include "base/lineio.h"
#include "base/textout.h"
#include "base/trace.h"
#include "cleaner/mime_text.h"

const char kUserInfoFileName[] = "UserInfo.txt";

namespace
{
const char kProtectedMark[] = "DPAPI:";
const WCHAR kProtectedDescription[] = L"Sentrova submission password";

enum { PROTECTED_MAX = USER_INFO_LINE_SIZE };

// Memory that held a password: wiped before it goes.
class CWipedBuffer
{
public:
    // Zeroed on construction, so the buffer already holds a terminated empty string before
    // anything is written into it.
    CWipedBuffer() { memset(m_data, 0, sizeof(m_data)); }
    ~CWipedBuffer() { SecureZeroMemory(m_data, sizeof(m_data)); }
    CWipedBuffer(const CWipedBuffer&) = delete;
    CWipedBuffer& operator=(const CWipedBuffer&) = delete;
    char* Get() { return m_data; }
    BYTE* Bytes() { return reinterpret_cast<BYTE*>(m_data); }
    int Size() const { return sizeof(m_data); }

private:
    // One byte over the line size, so a line of the full size still has room for its terminator.
    char m_data[USER_INFO_LINE_SIZE + 1];
};

// A DATA_BLOB that CryptProtectData or CryptUnprotectData allocated.
class CLocalBlob
{
public:
    CLocalBlob() { m_blob.cbData = 0; m_blob.pbData = NULL; }
    ~CLocalBlob()
    {
        // Only a blob that CryptProtectData or CryptUnprotectData filled has pbData set. The
        // unsealed blob holds the password in clear, so it is wiped before LocalFree releases it.
        if (m_blob.pbData)
        {
            SecureZeroMemory(m_blob.pbData, m_blob.cbData);
            LocalFree(m_blob.pbData);
        }
    }
    CLocalBlob(const CLocalBlob&) = delete;
    CLocalBlob& operator=(const CLocalBlob&) = delete;
    DATA_BLOB* Get() { return &m_blob; }

private:
    DATA_BLOB m_blob;
};

// The password as stored: "DPAPI:" and the Base64 of the protected bytes. FALSE when it cannot
// be protected; out is then empty.
BOOL ProtectPassword(const char* password, char* out, int outSize)
{
    // Emptied first, so every failing return leaves an empty string.
    out[0] = '\0';
    // An empty password is stored as empty, with no mark, and counts as success.
    if (!*password)
        return TRUE;
    DATA_BLOB plain;
    // The terminating NUL is not sealed; OpenPassword adds it back after unsealing.
    plain.cbData = static_cast<DWORD>(strlen(password));
    plain.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(password));
    CLocalBlob sealed;
    if (!CryptProtectData(&plain, kProtectedDescription, NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, sealed.Get()))
    {
        SV_TRACE("userinfo: cannot protect the password (error %lu)", GetLastError());
        return FALSE;
    }
    // sizeof counts the array's NUL: for the six-character mark it gives 7, so 6 characters are
    // copied and Base64 starts right after them.
    int markLength = static_cast<int>(sizeof(kProtectedMark)) - 1;
    memcpy(out, kProtectedMark, static_cast<size_t>(markLength));
    // A negative result means the encoding did not fit in the space left after the mark. The
    // half-built text is then cleared, so nothing partial is stored.
    if (Base64Encode(sealed.Get()->pbData, static_cast<int>(sealed.Get()->cbData), out + markLength, outSize - markLength) < 0)
    {
        out[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

// Opens a stored password into out; an unmarked one is taken as it stands (*wasPlain set).
void OpenPassword(const char* stored, char* out, int outSize, BOOL* wasPlain)
{
    out[0] = '\0';
    int markLength = static_cast<int>(sizeof(kProtectedMark)) - 1;
    if (strncmp(stored, kProtectedMark, static_cast<size_t>(markLength)) != 0)
    {
        CopyText(out, static_cast<size_t>(outSize), stored);
        *wasPlain = *stored != '\0';
        return;
    }
    CWipedBuffer sealedBytes;
    // Decoded into a buffer that is wiped on return. A result of 0 or less leaves out empty.
    int sealedLength = Base64Decode(stored + markLength, sealedBytes.Bytes(), sealedBytes.Size());
    if (sealedLength <= 0)
    {
        SV_TRACE("userinfo: the stored password is damaged");
        return;
    }
    DATA_BLOB sealed;
    sealed.cbData = static_cast<DWORD>(sealedLength);
    sealed.pbData = sealedBytes.Bytes();
    CLocalBlob plain;
    if (!CryptUnprotectData(&sealed, NULL, NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, plain.Get()))
    {
        SV_TRACE("userinfo: cannot open the stored password (error %lu)", GetLastError());
        return;
    }
    DWORD length = plain.Get()->cbData;
    // The text must leave room for its terminator: with outSize 256, at most 255 bytes fit.
    // Unsealed bytes with an embedded NUL are also rejected, and out stays empty.
    if (length >= static_cast<DWORD>(outSize) || memchr(plain.Get()->pbData, 0, length))
        return;
    memcpy(out, plain.Get()->pbData, length);
    out[length] = '\0';
}
}

void ClearUserInfo(UserInfo* info)
{
    // Zeroes the whole structure, every field included.
    SecureZeroMemory(info, sizeof(*info));
}

UserInfoRead ReadUserInfo(UserInfo* info)
{
    // Cleared first, so a file that is missing or cannot be opened yields empty fields.
    ClearUserInfo(info);
    CHandle file(CreateFileA(kUserInfoFileName, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
        return USER_INFO_MISSING;
    BOOL plainPassword = FALSE;
    CWipedBuffer line;
    for (;;)
    {
        // Cleared for every line: a short line must not end in the rest of a longer one.
        memset(line.Get(), 0, static_cast<size_t>(line.Size()));
        int count = ReadLine(file, line.Get(), USER_INFO_LINE_SIZE);
        if (count <= 0)
            break;
        if (count >= USER_INFO_LINE_SIZE || line.Get()[count] != '\n')
            continue;   // cut to pieces, or the last line without its line end
        line.Get()[count] = '\0';
        if (line.Get()[count - 1] == '\r')
            line.Get()[count - 1] = '\0';
        // Split at the first "=", so a value may itself contain "=".
        char* equals = strchr(line.Get(), '=');
        if (!equals)
            continue;
        *equals = '\0';
        const char* key = line.Get();
        const char* value = equals + 1;
        if (_stricmp(key, "smtp") == 0)
            CopyText(info->smtp, sizeof(info->smtp), value);
        else if (_stricmp(key, "account") == 0)
            CopyText(info->account, sizeof(info->account), value);
        else if (_stricmp(key, "password") == 0)
            OpenPassword(value, info->password, sizeof(info->password), &plainPassword);
        else if (_stricmp(key, "username") == 0)
            CopyText(info->userName, sizeof(info->userName), value);
        else if (_stricmp(key, "email") == 0)
            CopyText(info->email, sizeof(info->email), value);
    }
    return plainPassword ? USER_INFO_PLAIN_PASSWORD : USER_INFO_READ;
}

BOOL WriteUserInfo(const UserInfo& info)
{
    CWipedBuffer stored;
    // On failure, or for an empty password, stored is empty and the Password line is written with
    // no value. Sealing happens before CREATE_ALWAYS opens and empties the file.
    ProtectPassword(info.password, stored.Get(), stored.Size());
    CHandle file(CreateFileA(kUserInfoFileName, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
    {
        SV_TRACE("userinfo: cannot write %s (error %lu)", kUserInfoFileName, GetLastError());
        return FALSE;
    }
    // 32 bytes above the line size cover the longest key with its "=" and the CRLF.
    char line[USER_INFO_LINE_SIZE + 32];
    // && stops at the first write that fails and returns FALSE, with only the earlier lines in the
    // file.
    return WriteFormatted(file, line, sizeof(line), "SMTP=%s\r\n", info.smtp) &&
           WriteFormatted(file, line, sizeof(line), "Account=%s\r\n", info.account) &&
           WriteFormatted(file, line, sizeof(line), "Password=%s\r\n", stored.Get()) &&
           WriteFormatted(file, line, sizeof(line), "UserName=%s\r\n", info.userName) &&
           WriteFormatted(file, line, sizeof(line), "Email=%s\r\n", info.email);
}
