/*
 * Builds signed cleaner files and drives the test build of the cleaner component for the
 * customized cleaner tests. CleanerText and Action write a cleaner's text, and
 * ScopedCleanersFolder::Put stores it in the Cleaners folder beside the binaries, with a .sig file
 * from SignatureFor. Sign produces that signature: it reads a PEM key from tests/keys, strips the
 * PKCS #8 wrapping with a small DER walker, imports the key into CryptoAPI and signs SHA-256.
 * TestComponent loads cleaner_testkey.dll and takes the interface from its class factory. Run
 * sends the component's progress callback into a ProgressLog through one static pointer, so only
 * one log collects at a time.
 */
#include "tests/cleaner_test_util.h"

#include <wincrypt.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "tests/testutil.h"

// The headers offer SHA-256 only to programs built for XP SP3 and later (12: ALG_SID_SHA_256).
#ifndef CALG_SHA_256
#define CALG_SHA_256 (ALG_CLASS_HASH | ALG_TYPE_ANY | 12)
#endif

namespace cleanertest
{
const char kInstallation[] = "{5D1C2E7A-3B94-4F0E-A6C8-71E2D90B4F13}";
const char kOtherInstallation[] = "{0A9F3C6B-12D4-4E85-9B70-C3E1F5A28D64}";

namespace
{
// FILETIME counts 100-nanosecond ticks, so one day is 86400 seconds times 10,000,000.
const ULONGLONG kTicksPerDay = 864000000000ULL;

// A DER element's content: the tag must match; *next is where the element after it starts.
bool DerElement(const BYTE* at, const BYTE* end, BYTE tag, const BYTE** content, size_t* length, const BYTE** next)
{
    // Takes only the short form and the long form with 1 to 4 length bytes, and refuses an element
    // that overruns end. For example, bytes 30 82 01 2C give a tag 0x30 whose length is two bytes,
    // 0x012C = 300.
    if (end - at < 2 || at[0] != tag)
        return false;
    // Below 0x80 this byte is the length itself. With the high bit set, its low seven bits count
    // the big-endian length bytes that follow.
    size_t size = at[1];
    const BYTE* p = at + 2;
    if (size & 0x80)
    {
        int bytes = static_cast<int>(size & 0x7F);
        if (bytes < 1 || bytes > 4 || end - p < bytes)
            return false;
        size = 0;
        for (int i = 0; i < bytes; ++i)
            size = (size << 8) | *p++;
    }
    // The content must fit before end, so *next never points past the buffer.
    if (static_cast<size_t>(end - p) < size)
        return false;
    *content = p;
    *length = size;
    *next = p + size;
    return true;
}

// The RSA key inside an unencrypted PKCS #8 key ("BEGIN PRIVATE KEY"), as openssl writes it.
bool Pkcs1FromPkcs8(const std::string& der, std::string* pkcs1)
{
    // Walks SEQUENCE { INTEGER version, SEQUENCE algorithm, OCTET STRING key }. The algorithm is
    // skipped unchecked, and the octet string's bytes are returned as the PKCS #1 key. Anything
    // after the key inside the outer sequence is ignored.
    const BYTE* start = reinterpret_cast<const BYTE*>(der.data());
    const BYTE* end = start + der.size();
    const BYTE* body = NULL;
    const BYTE* next = NULL;
    size_t length = 0;
    if (!DerElement(start, end, 0x30, &body, &length, &next))
        return false;
    // The three inner elements are searched only inside the outer sequence, not to the end of the
    // whole buffer.
    const BYTE* bodyEnd = body + length;
    const BYTE* item = NULL;
    if (!DerElement(body, bodyEnd, 0x02, &item, &length, &next) ||        // version
        !DerElement(next, bodyEnd, 0x30, &item, &length, &next) ||        // algorithm
        !DerElement(next, bodyEnd, 0x04, &item, &length, &next))          // the key
        return false;
    pkcs1->assign(reinterpret_cast<const char*>(item), length);
    return true;
}

std::string KeyPath(const char* key)
{
    // Builds the PEM path from the key name, so "test" gives .../tests/keys/test-private.pem after
    // the source directory.
    return std::string("Z:") + SENTROVA_SOURCE_DIR + "/tests/keys/" + key + "-private.pem";
}

// RSA PKCS #1 v1.5 over SHA-256, big-endian as OpenSSL writes it; empty on failure.
std::string Sign(const std::string& message, const char* key)
{
    std::string pem = testutil::ReadFileBytes(KeyPath(key));
    // Base64 always decodes to fewer bytes than its text, so the PEM's size is enough room. The
    // string is shrunk to the real size after decoding.
    std::string der(pem.size(), '\0');
    DWORD derSize = static_cast<DWORD>(der.size());
    // CRYPT_STRING_BASE64HEADER skips the "-----BEGIN ...-----" and "-----END ...-----" lines
    // around the base64.
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(&der[0]), &derSize,
                              NULL, NULL))
        return std::string();
    der.resize(derSize);
    std::string pkcs1;
    if (!Pkcs1FromPkcs8(der, &pkcs1))
        return std::string();
    BYTE* blob = NULL;
    DWORD blobSize = 0;
    // Turns the PKCS #1 key into a CryptoAPI private key blob. It is allocated by the call and
    // freed with LocalFree below.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, PKCS_RSA_PRIVATE_KEY,
                             reinterpret_cast<const BYTE*>(pkcs1.data()), static_cast<DWORD>(pkcs1.size()),
                             CRYPT_DECODE_ALLOC_FLAG, NULL, &blob, &blobSize))
        return std::string();
    HCRYPTPROV provider = 0;
    HCRYPTKEY keyHandle = 0;
    HCRYPTHASH hash = 0;
    std::string signature;
    // PROV_RSA_AES is the provider type that offers SHA-256. CRYPT_VERIFYCONTEXT gives a temporary
    // context with no stored key container. The imported private key is then used as the key
    // exchange key.
    if (CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
        CryptImportKey(provider, blob, blobSize, 0, 0, &keyHandle) &&
        CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
        CryptHashData(hash, reinterpret_cast<const BYTE*>(message.data()), static_cast<DWORD>(message.size()), 0))
    {
        DWORD size = 0;
        // The first call only asks for the signature's size, and the second fills it. If the
        // second call fails, the signature is empty and the caller gets an empty string.
        if (CryptSignHashA(hash, AT_KEYEXCHANGE, NULL, 0, NULL, &size))
        {
            signature.assign(size, '\0');
            if (!CryptSignHashA(hash, AT_KEYEXCHANGE, NULL, 0, reinterpret_cast<BYTE*>(&signature[0]), &size))
                signature.clear();
        }
    }
    // Each handle is freed only if it was obtained, in reverse order of creation.
    if (hash)
        CryptDestroyHash(hash);
    if (keyHandle)
        CryptDestroyKey(keyHandle);
    if (provider)
        CryptReleaseContext(provider, 0);
    LocalFree(blob);
    // CryptoAPI gives it little-endian.
    return std::string(signature.rbegin(), signature.rend());
}

std::string Hex(const std::string& bytes)
{
    // Writes two lowercase digits per byte, high nibble first, so 0xA5 becomes "a5" and three
    // bytes give six characters.
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes)
    {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// The shapes of the DLL's exports, looked up by name with GetProcAddress.
typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef void (*ProtectFileFn)(const char*);
}

std::string Day(int daysFromToday)
{
    // Uses UTC from GetSystemTime, so near midnight the date can differ from the local one.
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME time;
    SystemTimeToFileTime(&now, &time);
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    // A negative count goes through LONGLONG and then wraps as ULONGLONG, so adding it subtracts.
    // For -1 the sum is the ticks plus 2^64 minus one day, which is today minus one day.
    ticks.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(daysFromToday)) * kTicksPerDay;
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME day;
    FileTimeToSystemTime(&time, &day);
    char text[16];
    // "YYYY-MM-DD" takes 10 characters plus the terminator, well inside 16.
    snprintf(text, sizeof(text), "%04u-%02u-%02u", day.wYear, day.wMonth, day.wDay);
    return text;
}

std::string CleanerText(long id, const std::string& name, const std::vector<std::string>& actions,
                        const std::string& installation, const std::string& made)
{
    // The head's lines end with CR LF, and one empty line separates it from the action lines. For
    // id 5 and name "A", the text starts "Sentrova-Cleaner: 1\r\nId: 5\r\nName: A\r\n".
    std::string text = "Sentrova-Cleaner: 1\r\nId: " + std::to_string(id) + "\r\nName: " + name +
                       "\r\nInstallation: " + installation + "\r\nMade: " + made + "\r\n\r\n";
    for (const std::string& action : actions)
        text += action + "\r\n";
    return text;
}

std::string Action(const std::string& keyword, const std::vector<std::string>& arguments)
{
    std::string line = keyword;
    for (const std::string& argument : arguments)
    {
        // Each argument is preceded by a space and wrapped in quotes, with any quote inside
        // doubled. Action("Run", {"a\"b"}) gives: Run "a""b".
        line += " \"";
        for (char c : argument)
        {
            line += c;
            if (c == '"')
                line += '"';
        }
        line += "\"";
    }
    return line;
}

std::string SignatureFor(const std::string& content, const std::string& fileName, const char* key)
{
    // The signed bytes are this head, with LF line ends unlike the cleaner's CR LF, followed
    // directly by the content. The file name is therefore covered by the signature.
    std::string head = "Sentrova-Signature: 1\nFile: " + fileName + "\n";
    std::string signature = Sign(head + content, key);
    // A failed signing is only recorded as a test failure. The file is still returned, with an
    // empty hex signature.
    EXPECT_FALSE(signature.empty()) << "signing with the " << key << " key failed";
    return head + "Signature: " + Hex(signature) + "\n";
}

ScopedCleanersFolder::ScopedCleanersFolder() : m_path(testutil::BinDir() + "\\Cleaners")
{
    // Clears anything a previous run left, then creates the folder empty. The result of
    // CreateDirectoryA is not checked.
    testutil::DeleteTree(m_path);
    CreateDirectoryA(m_path.c_str(), NULL);
}

ScopedCleanersFolder::~ScopedCleanersFolder()
{
    testutil::DeleteTree(m_path);
}

void ScopedCleanersFolder::Put(const std::string& fileName, const std::string& content, bool sign, const char* key)
{
    // The .sig file is named fileName + ".sig", and the name signed inside it is fileName exactly
    // as given.
    testutil::WriteFileBytes(m_path + "\\" + fileName, content);
    if (sign)
        testutil::WriteFileBytes(m_path + "\\" + fileName + ".sig", SignatureFor(content, fileName, key));
}

TestComponent::TestComponent() : m_module(NULL), m_cleaner(NULL)
{
    // Loads the DLL by full path and calls its DllGetClassObject directly, without the registry.
    // When any step fails, the failure is recorded and m_cleaner stays NULL.
    m_module = LoadLibraryA((testutil::BinDir() + "\\cleaner_testkey.dll").c_str());
    EXPECT_TRUE(m_module != NULL) << "cleaner_testkey.dll: error " << GetLastError();
    if (!m_module)
        return;
    GetClassObjectFn getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
    IClassFactory* factory = NULL;
    if (!getClassObject ||
        FAILED(getClassObject(CLSID_CustomizedCleaner, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    {
        ADD_FAILURE() << "no class factory";
        return;
    }
    EXPECT_EQ(S_OK, factory->CreateInstance(NULL, IID_ICustomizedCleaner, reinterpret_cast<void**>(&m_cleaner)));
    // The factory is released once the instance is made. The instance keeps its own reference,
    // which the destructor releases.
    factory->Release();
}

TestComponent::~TestComponent()
{
    if (m_cleaner)
        m_cleaner->Release();
    // The DLL stays loaded: a later test loads the same one again.
}

void TestComponent::ProtectFile(const std::string& path)
{
    // Looks up the export on every call. ASSERT_TRUE leaves this function when it is missing.
    ProtectFileFn protect =
        reinterpret_cast<ProtectFileFn>(reinterpret_cast<void*>(GetProcAddress(m_module, "CleanerTestProtectFile")));
    ASSERT_TRUE(protect != NULL);
    // An empty path is passed as NULL.
    protect(path.empty() ? NULL : path.c_str());
}

std::vector<TestComponent::Listed> TestComponent::List(const char* installation)
{
    std::vector<Listed> listed;
    LONG count = 0;
    // When the count is zero or negative, the ids are never asked for.
    EXPECT_EQ(S_OK, m_cleaner->GetCleanerCount(installation, &count));
    if (count <= 0)
        return listed;
    std::vector<LONG> ids(static_cast<size_t>(count));
    // count is passed by pointer, and the loop uses whatever value the component leaves in it.
    EXPECT_EQ(S_OK, m_cleaner->GetCleanerIds(installation, &count, ids.data()));
    for (LONG i = 0; i < count; ++i)
    {
        char name[CLEANER_NAME_SIZE + 4];
        // The first CLEANER_NAME_SIZE bytes are zeroed and the four bytes after them are set to
        // 0x5A as guards. A guard that changes means the component wrote past the buffer.
        memset(name, 0x5A, sizeof(name));
        memset(name, 0, CLEANER_NAME_SIZE);
        EXPECT_EQ(S_OK, m_cleaner->GetCleanerName(ids[static_cast<size_t>(i)], name));
        for (size_t guard = CLEANER_NAME_SIZE; guard < sizeof(name); ++guard)
            EXPECT_EQ(0x5A, name[guard]) << "written past the name buffer";
        // The name ends at its first NUL or at CLEANER_NAME_SIZE, so an unterminated full buffer
        // never reaches the guards.
        Listed item = {ids[static_cast<size_t>(i)], std::string(name, strnlen(name, CLEANER_NAME_SIZE))};
        listed.push_back(item);
    }
    return listed;
}

LONG TestComponent::IdOf(const std::string& name, const char* installation)
{
    // Calls List each time and returns the first cleaner with exactly this name.
    for (const Listed& item : List(installation))
    {
        if (item.name == name)
            return item.id;
    }
    return 0;
}

std::vector<std::string> TestComponent::Run(LONG id)
{
    // The log is registered only while it lives, so messages sent by RunCleaner go into it.
    // RunCleaner's result is not checked.
    ProgressLog log;
    m_cleaner->RunCleaner(id, ProgressLog::Receive);
    return log.Messages();
}

// The one log that collects. Receive is a plain function pointer with no context, so it can only
// reach the log through this static.
ProgressLog* ProgressLog::s_current = NULL;

ProgressLog::ProgressLog()
{
    s_current = this;
}

ProgressLog::~ProgressLog()
{
    // Clears the pointer rather than restoring an earlier log, so later messages are dropped.
    s_current = NULL;
}

int ProgressLog::Receive(const char* message)
{
    // Messages that arrive with no log are dropped, and a NULL message is stored as "(null)". The
    // return value is always 0.
    if (s_current)
        s_current->m_messages.push_back(message ? message : "(null)");
    return 0;
}

std::string ErrorText(DWORD error)
{
    char text[512] = {0};
    // With language 0 the system picks its default language. An unknown code leaves length 0, so
    // the zeroed buffer gives "".
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                                  sizeof(text), NULL);
    // Strips the CR LF and spaces the system puts at the end of its messages.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = '\0';
    return text;
}

std::string TempFolder()
{
    char path[MAX_PATH] = {0};
    // GetTempPathA ends the path with a backslash, which is removed. If the call fails, the zeroed
    // buffer gives "".
    GetTempPathA(sizeof(path), path);
    std::string folder = path;
    if (!folder.empty() && folder[folder.size() - 1] == '\\')
        folder.erase(folder.size() - 1);
    return folder;
}

bool ProcessRuns(DWORD processId)
{
    // SYNCHRONIZE is the only access needed to wait. An identifier that cannot be opened, whether
    // gone or denied, counts as not running.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process)
        return false;
    // A zero wait that times out means the process handle is not signalled, so the process has not
    // ended.
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}
}
