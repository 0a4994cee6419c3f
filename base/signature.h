#pragma once
// Detached signatures of what Sentrova's makers publish (reference library updates, customized
// cleaners): checking that bytes come from the makers before they are kept or run.
//
// Algorithm: RSA (PKCS #1 v1.5) over SHA-256, through CryptoAPI's RSA and AES provider
// (PROV_RSA_AES, present from Windows XP SP3 on). Keys are PEM texts of an X.509
// SubjectPublicKeyInfo, as `openssl pkey -pubout` writes them. A signature is stored in the
// byte order OpenSSL writes it (big-endian); CryptVerifySignature wants it little-endian, so
// VerifyDetachedSignature reverses it.
//
// Signature file ("NAME.sig", written by tools/sign-release.py): text lines ended by LF
// (CR LF is accepted), at most 4096 bytes:
//
//   Sentrova-Signature: 1
//   File: sentrova.dll
//   Version: 2026.12.2
//   Signature: 3f9a...   (hex digits, two per byte, big-endian; 512 for a 2048-bit key)
//
// The first line is fixed; then any number (up to SIGNATURE_MAX_ATTRIBUTES) of "Name: value"
// attribute lines; the last line is the signature. The signature covers the bytes of the
// signature file from its start up to and including the line end before "Signature:" (the
// attribute lines), followed by every byte of the signed file. So an attribute (which file,
// which version) can neither be changed nor moved to another file. What an attribute must say
// is the caller's business: the online update requires "File" and a dotted-number "Version".
//
// Thread use: plain functions, no shared state; safe from any thread.

#include <windows.h>

// One piece of the signed message, in memory.
struct CByteRange
{
    const void* data;
    DWORD size;
};

// A public key the program trusts: a name for developers and its PEM text.
struct CTrustedKey
{
    const char* name;
    const char* pem;
};

struct CTrustedKeys
{
    const CTrustedKey* keys;
    int count;
};

// The makers' public key (base/makers_key.cpp).
const CTrustedKey& MakersSigningKey();

// The keys the program trusts for what its makers sign: the makers' key, nothing else. Defined
// in base/trusted_keys.cpp, which the build keeps in a library of its own so that a program
// built for the tests can link its own list (the makers' key and the test key) in its place.
// Nothing at run time (no setting, file or registry value) can add a key.
const CTrustedKeys& TrustedSigningKeys();

enum SignatureCheck
{
    SIGNATURE_VALID,         // one of the keys verifies the signature over the ranges
    SIGNATURE_INVALID,       // no key verifies it: altered bytes, or signed by another key
    SIGNATURE_UNAVAILABLE    // the system cannot check it (no SHA-256 provider, or no usable key)
};

// Verifies that `signature` (big-endian, as OpenSSL writes it) was made by one of `keys` over
// the concatenation of the ranges, in order.
SignatureCheck VerifyDetachedSignature(const CByteRange* ranges, int rangeCount, const BYTE* signature,
                                       DWORD signatureSize, const CTrustedKeys& keys);

enum
{
    SIGNATURE_FILE_MAX_SIZE = 4096,
    SIGNATURE_MAX_BYTES = 1024,      // an 8192-bit key
    SIGNATURE_MAX_ATTRIBUTES = 8,
    SIGNATURE_NAME_SIZE = 32,
    SIGNATURE_VALUE_SIZE = 260
};

struct CSignatureAttribute
{
    char name[SIGNATURE_NAME_SIZE];
    char value[SIGNATURE_VALUE_SIZE];
};

// A signature file read into memory and taken apart. The signed attribute lines stay in `text`.
struct CSignatureFile
{
    char text[SIGNATURE_FILE_MAX_SIZE];
    DWORD size;                        // bytes of `text`: the whole signature file
    DWORD signedSize;                  // bytes of `text` the signature covers
    CSignatureAttribute attributes[SIGNATURE_MAX_ATTRIBUTES];
    int attributeCount;
    BYTE signature[SIGNATURE_MAX_BYTES];
    DWORD signatureSize;
};

// Takes a signature file's bytes apart into *out. FALSE when they do not have the form above
// (wrong first line, a line that is not "Name: value", a name or value too long, a duplicate or
// surplus attribute, a missing, odd-length or non-hex signature, anything after it, more than
// SIGNATURE_FILE_MAX_SIZE bytes, or a NUL byte).
BOOL ParseSignatureFile(const void* bytes, DWORD size, CSignatureFile* out);

// The value of an attribute (name compared without regard to case), or NULL.
const char* SignatureAttribute(const CSignatureFile& file, const char* name);

// Verifies a parsed signature file over its attribute lines and the signed file's bytes.
SignatureCheck VerifySignatureFile(const CSignatureFile& file, const void* content, DWORD contentSize,
                                   const CTrustedKeys& keys);

enum SignedFileCheck
{
    SIGNED_FILE_VALID,
    SIGNED_FILE_NO_FILE,          // the signed file cannot be opened for reading, or is empty
    SIGNED_FILE_NO_SIGNATURE,     // the signature file is missing, unreadable or malformed
    SIGNED_FILE_INVALID,          // the signature does not verify with any trusted key
    SIGNED_FILE_UNAVAILABLE       // the system cannot check signatures
};

// Verifies a parsed signature file over the file `path`. The file is opened with read sharing
// only, so nobody can write it while it is checked.
SignedFileCheck VerifyFileSignature(const char* path, const CSignatureFile& signature, const CTrustedKeys& keys);

// Reads the signature file `signaturePath` into *out, then VerifyFileSignature.
SignedFileCheck VerifySignedFileOnDisk(const char* path, const char* signaturePath, const CTrustedKeys& keys,
                                       CSignatureFile* out);
