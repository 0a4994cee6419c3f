/*
 * Checks bytes against trusted RSA public keys through CryptoAPI. A signature file is text: a
 * fixed first line, then "Name: value" attributes, then a last "Signature:" line in hex.
 * ParseSignatureFile copies and splits that text, and everything before the signature line is
 * signed together with the content file's bytes. VerifyDetachedSignature hashes byte ranges with
 * SHA-256 and tries each key in turn. VerifySignedFileOnDisk reads the signature file, and
 * VerifyFileSignature maps the content read-only and maps the three-way result to one that also
 * reports a missing signature or file.
 */
#include "base/signature.h"

#include <wincrypt.h>
#include <string.h>

#include "base/handles.h"
#include "base/text.h"
#include "base/trace.h"

// The headers offer SHA-256 only to programs built for XP SP3 and later; this one runs on older
// systems too and finds out at run time whether the provider has it (12: ALG_SID_SHA_256).
#ifndef CALG_SHA_256
#define CALG_SHA_256 (ALG_CLASS_HASH | ALG_TYPE_ANY | 12)
#endif

namespace
{
const char kFirstLine[] = "Sentrova-Signature: 1";
const char kSignatureName[] = "Signature";

// Owns one verification context. Get returns 0 when no provider could be acquired, and callers
// read that as the check being unavailable.
class CCryptProvider
{
public:
    CCryptProvider() : m_h(0)
    {
        // A verification context needs no key container: nothing is stored for the user.
        if (!CryptAcquireContextA(&m_h, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        {
            SV_TRACE("signature: no RSA/AES provider (error %lu)", GetLastError());
            m_h = 0;
        }
    }
    ~CCryptProvider()
    {
        if (m_h)
            CryptReleaseContext(m_h, 0);
    }
    CCryptProvider(const CCryptProvider&) = delete;
    CCryptProvider& operator=(const CCryptProvider&) = delete;
    HCRYPTPROV Get() const { return m_h; }

private:
    HCRYPTPROV m_h;
};

// Owns one imported key; Out hands the handle's address to the importing call, and the destructor
// destroys it.
class CCryptKey
{
public:
    CCryptKey() : m_h(0) {}
    ~CCryptKey()
    {
        if (m_h)
            CryptDestroyKey(m_h);
    }
    CCryptKey(const CCryptKey&) = delete;
    CCryptKey& operator=(const CCryptKey&) = delete;
    HCRYPTKEY* Out() { return &m_h; }
    HCRYPTKEY Get() const { return m_h; }

private:
    HCRYPTKEY m_h;
};

// Owns one hash object, created through Out and destroyed with the object.
class CCryptHash
{
public:
    CCryptHash() : m_h(0) {}
    ~CCryptHash()
    {
        if (m_h)
            CryptDestroyHash(m_h);
    }
    CCryptHash(const CCryptHash&) = delete;
    CCryptHash& operator=(const CCryptHash&) = delete;
    HCRYPTHASH* Out() { return &m_h; }
    HCRYPTHASH Get() const { return m_h; }

private:
    HCRYPTHASH m_h;
};

// Memory that CryptDecodeObjectEx allocated.
class CLocalBlock
{
public:
    CLocalBlock() : m_p(NULL) {}
    ~CLocalBlock()
    {
        if (m_p)
            LocalFree(m_p);
    }
    CLocalBlock(const CLocalBlock&) = delete;
    CLocalBlock& operator=(const CLocalBlock&) = delete;
    // CRYPT_DECODE_ALLOC_FLAG wants the address of the pointer it fills, and the block is then
    // freed with LocalFree.
    void* Out() { return &m_p; }
    void* Get() const { return m_p; }

private:
    void* m_p;
};

// The PEM text goes through three steps: base64 with its header lines to DER of at most 2048
// bytes, DER to a public key info structure, and that structure into the provider as a key.
BOOL ImportPemKey(HCRYPTPROV provider, const char* pem, CCryptKey* key)
{
    BYTE der[2048];
    DWORD derSize = sizeof(der);
    if (!CryptStringToBinaryA(pem, 0, CRYPT_STRING_BASE64HEADER, der, &derSize, NULL, NULL))
        return FALSE;
    CLocalBlock info;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der, derSize, CRYPT_DECODE_ALLOC_FLAG, NULL,
                             info.Out(), &infoSize))
        return FALSE;
    return CryptImportPublicKeyInfo(provider, X509_ASN_ENCODING, static_cast<PCERT_PUBLIC_KEY_INFO>(info.Get()),
                                    key->Out());
}

// The ranges are hashed in order as one stream, and empty ranges are skipped. FALSE also comes
// back when the provider offers no SHA-256.
BOOL HashRanges(HCRYPTPROV provider, const CByteRange* ranges, int rangeCount, CCryptHash* hash)
{
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, hash->Out()))
        return FALSE;
    for (int i = 0; i < rangeCount; ++i)
    {
        if (ranges[i].size && !CryptHashData(hash->Get(), static_cast<const BYTE*>(ranges[i].data), ranges[i].size, 0))
            return FALSE;
    }
    return TRUE;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Refuses empty or odd-length text, more than capacity bytes and any pair with a non-hex digit.
// Four digits give two bytes, out[0] from the first pair, and *size is set only on success.
BOOL DecodeHex(const char* text, size_t length, BYTE* out, DWORD capacity, DWORD* size)
{
    if (length == 0 || length % 2 != 0 || length / 2 > capacity)
        return FALSE;
    for (size_t i = 0; i < length; i += 2)
    {
        int high = HexDigitValue(text[i]);
        int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return FALSE;
        out[i / 2] = static_cast<BYTE>(high * 16 + low);
    }
    *size = static_cast<DWORD>(length / 2);
    return TRUE;
}

// One line of the signature file: [start, end) without its line end; next is after it.
struct CLine
{
    const char* start;
    const char* end;
    const char* next;
};

// Splits at LF only. A CR right before the LF is dropped from the line, while a lone CR stays in
// it. A last line without an LF ends at limit, and false comes once from reaches limit.
bool NextLine(const char* from, const char* limit, CLine* line)
{
    if (from >= limit)
        return false;
    const char* feed = static_cast<const char*>(memchr(from, '\n', limit - from));
    line->start = from;
    line->next = feed ? feed + 1 : limit;
    line->end = feed ? feed : limit;
    if (line->end > line->start && line->end[-1] == '\r')
        --line->end;
    return true;
}

bool LineIs(const CLine& line, const char* text)
{
    size_t length = strlen(text);
    // An exact, case-sensitive byte comparison of the whole line.
    return static_cast<size_t>(line.end - line.start) == length && memcmp(line.start, text, length) == 0;
}

// "Signature:" (the name in any letter case) starts the last line.
bool IsSignatureLine(const CLine& line)
{
    size_t length = strlen(kSignatureName);
    // The length must exceed the name's so that line.start[length] lies inside the line.
    // "signature:" matches, and "Signatures:" does not.
    return static_cast<size_t>(line.end - line.start) > length && line.start[length] == ':' &&
           _strnicmp(line.start, kSignatureName, length) == 0;
}

// Splits "Name: value" (blanks around the value dropped). FALSE when there is no ": ", the
// name is empty, holds a blank, or either part is too long.
BOOL SplitAttribute(const CLine& line, CSignatureAttribute* attribute)
{
    // The first colon splits, so "A: b:c" gives the name "A" and the value "b:c".
    const char* colon = static_cast<const char*>(memchr(line.start, ':', line.end - line.start));
    if (!colon || colon == line.start)
        return FALSE;
    size_t nameLength = colon - line.start;
    // Both limits use >=, so the memset's zeros leave each copied part terminated.
    if (nameLength >= SIGNATURE_NAME_SIZE)
        return FALSE;
    for (const char* p = line.start; p < colon; ++p)
    {
        if (IsBlank(*p))
            return FALSE;
    }
    const char* value = colon + 1;
    const char* valueEnd = line.end;
    while (value < valueEnd && IsBlank(*value))
        ++value;
    while (valueEnd > value && IsBlank(valueEnd[-1]))
        --valueEnd;
    size_t valueLength = valueEnd - value;
    if (valueLength >= SIGNATURE_VALUE_SIZE)
        return FALSE;
    memset(attribute, 0, sizeof(*attribute));
    memcpy(attribute->name, line.start, nameLength);
    memcpy(attribute->value, value, valueLength);
    return TRUE;
}

// A read-only view of a whole file, opened so that nobody can write it while the view lives.
class CFileView
{
public:
    // Opening with FILE_SHARE_READ keeps writers out while the view lives, so the hashed bytes
    // stay those on disk. An empty file or one of more than MAXDWORD bytes leaves Data() NULL.
    explicit CFileView(const char* path)
        : m_file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL)),
          m_view(NULL), m_size(0)
    {
        if (!m_file.IsValid())
            return;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(m_file, &size) || size.QuadPart <= 0 || size.QuadPart > MAXDWORD)
            return;
        m_mapping.Reset(CreateFileMappingA(m_file, NULL, PAGE_READONLY, 0, 0, NULL));
        if (!m_mapping.IsValid())
            return;
        m_view = MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0);
        if (m_view)
            m_size = static_cast<DWORD>(size.QuadPart);
    }
    // Only the view is released here. m_mapping and then m_file close afterwards, in reverse order
    // of declaration.
    ~CFileView()
    {
        if (m_view)
            UnmapViewOfFile(m_view);
    }
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;

    const void* Data() const { return m_view; }
    DWORD Size() const { return m_size; }

private:
    CHandle m_file;
    CHandle m_mapping;
    const void* m_view;
    DWORD m_size;
};

BOOL ReadSmallFile(const char* path, char* buffer, DWORD capacity, DWORD* size)
{
    CHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
        return FALSE;
    LARGE_INTEGER length;
    // An empty file, or one larger than capacity, is refused before anything is read.
    if (!GetFileSizeEx(file, &length) || length.QuadPart <= 0 || length.QuadPart > capacity)
        return FALSE;
    DWORD read = 0;
    if (!ReadFile(file, buffer, static_cast<DWORD>(length.QuadPart), &read, NULL) || read != length.QuadPart)
        return FALSE;
    *size = read;
    return TRUE;
}
}

SignatureCheck VerifyDetachedSignature(const CByteRange* ranges, int rangeCount, const BYTE* signature,
                                       DWORD signatureSize, const CTrustedKeys& keys)
{
    // The size limit also bounds the reversed copy below.
    if (!signature || signatureSize == 0 || signatureSize > SIGNATURE_MAX_BYTES)
        return SIGNATURE_INVALID;
    CCryptProvider provider;
    if (!provider.Get())
        return SIGNATURE_UNAVAILABLE;

    // CryptVerifySignatureA takes the signature in little-endian byte order, so the given bytes
    // are reversed.
    BYTE reversed[SIGNATURE_MAX_BYTES];
    for (DWORD i = 0; i < signatureSize; ++i)
        reversed[i] = signature[signatureSize - 1 - i];

    // anyKey tells a key set that could not be used (UNAVAILABLE) from a signature that no key
    // accepts (INVALID). A key that fails to import is skipped, while a failed hash ends the
    // check, since no other key could be tried either.
    bool anyKey = false;
    for (int k = 0; k < keys.count; ++k)
    {
        CCryptKey key;
        if (!ImportPemKey(provider.Get(), keys.keys[k].pem, &key))
        {
            SV_TRACE("signature: key '%s' cannot be imported (error %lu)", keys.keys[k].name, GetLastError());
            continue;
        }
        anyKey = true;
        // CryptVerifySignature finishes the hash: every key gets a hash of its own.
        CCryptHash hash;
        if (!HashRanges(provider.Get(), ranges, rangeCount, &hash))
        {
            SV_TRACE("signature: no SHA-256 hash (error %lu)", GetLastError());
            return SIGNATURE_UNAVAILABLE;
        }
        // The first key that accepts the hash decides; no description is hashed in.
        if (CryptVerifySignatureA(hash.Get(), reversed, signatureSize, key.Get(), NULL, 0))
            return SIGNATURE_VALID;
    }
    return anyKey ? SIGNATURE_INVALID : SIGNATURE_UNAVAILABLE;
}

BOOL ParseSignatureFile(const void* bytes, DWORD size, CSignatureFile* out)
{
    memset(out, 0, sizeof(*out));
    // The whole file must fit in out->text and hold no zero byte.
    if (!bytes || size == 0 || size > sizeof(out->text) || memchr(bytes, 0, size))
        return FALSE;
    memcpy(out->text, bytes, size);
    out->size = size;
    const char* limit = out->text + size;

    CLine line;
    // The first line must match exactly once its CR has been dropped.
    if (!NextLine(out->text, limit, &line) || !LineIs(line, kFirstLine))
        return FALSE;
    // Each line before the signature must split as an attribute whose name is not yet present in
    // any letter case. The count is capped at SIGNATURE_MAX_ATTRIBUTES. A file that runs out of
    // lines without a signature line returns FALSE at the end.
    for (const char* at = line.next; NextLine(at, limit, &line); at = line.next)
    {
        if (IsSignatureLine(line))
        {
            // The signature ends the file; at most one line end may follow it.
            if (line.next != limit)
                return FALSE;
            // The signed part is every byte before "Signature:", line ends included. A 21-byte
            // first line with LF plus "A: b\n" gives 22 + 5 = 27.
            out->signedSize = static_cast<DWORD>(line.start - out->text);
            const char* hex = line.start + strlen(kSignatureName) + 1;
            while (hex < line.end && IsBlank(*hex))
                ++hex;
            const char* hexEnd = line.end;
            while (hexEnd > hex && IsBlank(hexEnd[-1]))
                --hexEnd;
            // A signature line holding only blanks gives hex length 0, which DecodeHex refuses.
            return DecodeHex(hex, hexEnd - hex, out->signature, sizeof(out->signature), &out->signatureSize);
        }
        CSignatureAttribute attribute;
        if (!SplitAttribute(line, &attribute))
            return FALSE;
        if (out->attributeCount == SIGNATURE_MAX_ATTRIBUTES || SignatureAttribute(*out, attribute.name))
            return FALSE;
        out->attributes[out->attributeCount++] = attribute;
    }
    return FALSE;
}

const char* SignatureAttribute(const CSignatureFile& file, const char* name)
{
    for (int i = 0; i < file.attributeCount; ++i)
    {
        // The first attribute whose name matches in any letter case wins, and NULL means none.
        if (lstrcmpiA(file.attributes[i].name, name) == 0)
            return file.attributes[i].value;
    }
    return NULL;
}

SignatureCheck VerifySignatureFile(const CSignatureFile& file, const void* content, DWORD contentSize,
                                   const CTrustedKeys& keys)
{
    // A CSignatureFile that failed to parse was zeroed, so it has no signature bytes.
    if (file.signatureSize == 0)
        return SIGNATURE_INVALID;
    // The signed head of the signature file and then the content, hashed as one stream.
    CByteRange ranges[2] = {{file.text, file.signedSize}, {content, contentSize}};
    return VerifyDetachedSignature(ranges, 2, file.signature, file.signatureSize, keys);
}

SignedFileCheck VerifySignedFileOnDisk(const char* path, const char* signaturePath, const CTrustedKeys& keys,
                                       CSignatureFile* out)
{
    char bytes[SIGNATURE_FILE_MAX_SIZE];
    DWORD size = 0;
    // A signature file that is missing, too large or malformed is reported as having no signature.
    if (!ReadSmallFile(signaturePath, bytes, sizeof(bytes), &size) || !ParseSignatureFile(bytes, size, out))
        return SIGNED_FILE_NO_SIGNATURE;
    return VerifyFileSignature(path, *out, keys);
}

SignedFileCheck VerifyFileSignature(const char* path, const CSignatureFile& signature, const CTrustedKeys& keys)
{
    if (signature.signatureSize == 0)
        return SIGNED_FILE_NO_SIGNATURE;
    CFileView view(path);
    // A content file that is missing, held open for writing by another, empty or too large counts
    // as no file.
    if (!view.Data())
        return SIGNED_FILE_NO_FILE;
    switch (VerifySignatureFile(signature, view.Data(), view.Size(), keys))
    {
    case SIGNATURE_VALID:
        return SIGNED_FILE_VALID;
    case SIGNATURE_INVALID:
        return SIGNED_FILE_INVALID;
    case SIGNATURE_UNAVAILABLE:
        break;
    }
    return SIGNED_FILE_UNAVAILABLE;
}
