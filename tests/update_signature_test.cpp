// The signature check (base/signature.h) on the libraries the makers' tool signed for the
// tests, the signature file's form, and the number rules the update decides by.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/signature.h"
#include "tests/testutil.h"
#include "tests/update_fixture.h"
#include "update/http_fetch.h"
#include "update/version_text.h"

using testutil::ReadFileBytes;

namespace
{
// Reads a file from the source tree by its path relative to SENTROVA_SOURCE_DIR, with "Z:" put in
// front so the build's directory is opened through a drive letter; callers check the bytes, as
// SetUp does with empty().
std::string SourceFile(const char* relative)
{
    return ReadFileBytes(std::string("Z:") + SENTROVA_SOURCE_DIR + "/" + relative);
}

// Fixture for the signed-library tests: it loads the update fixture's signed files and two public
// keys from tests/keys, and builds a trust list of two keys, the makers' key and the test key.
class UpdateSignedLibrary : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        // Load reports its reason through why, so a failed load stops the test with that text
        // rather than letting the cases run against missing files.
        ASSERT_TRUE(m_fixture.Load(&why)) << why;
        m_testPem = SourceFile("tests/keys/test-public.pem");
        m_otherPem = SourceFile("tests/keys/other-public.pem");
        ASSERT_FALSE(m_testPem.empty());
        m_testKeys[0] = MakersSigningKey();
        m_testKeys[1].name = "test";
        // The pem points into m_testPem's buffer, so m_testPem must not change while m_testKeys is
        // in use; both are members and live as long as the test.
        m_testKeys[1].pem = m_testPem.c_str();
    }

    // The list holds both keys, so anything signed with either of them verifies; the rows that
    // expect SIGNED_FILE_INVALID therefore show that a changed file or a third key is refused even
    // with the test key trusted.
    CTrustedKeys TestKeys() const { return CTrustedKeys{m_testKeys, 2}; }

    // Verifies signature bytes over library bytes, as the update does with what it fetched.
    SignedFileCheck Verify(const std::string& library, const std::string& signature, const CTrustedKeys& keys)
    {
        // Both files are written under fixed names, so each call overwrites the previous row's
        // files; the parsed signature goes into a local that is dropped, and only the check result
        // is returned.
        testutil::WriteFileBytes("library.dll", library);
        testutil::WriteFileBytes("library.dll.sig", signature);
        CSignatureFile parsed;
        return VerifySignedFileOnDisk("library.dll", "library.dll.sig", keys, &parsed);
    }

    testutil::ScopedWorkDir m_dir;
    updatetest::Fixture m_fixture;
    std::string m_testPem, m_otherPem;
    CTrustedKey m_testKeys[2];
};

// Replaces only the first occurrence of from; when from is absent the text comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}
}

// Each row pairs library bytes, signature text and a trust list with the verdict. Any change to
// the library or to the signed header text (version, case of the file name, line ends) must fail.
// An empty signature and an empty library each give their own result instead of
// SIGNED_FILE_INVALID.
TEST_F(UpdateSignedLibrary, SignedLibraryVerifiesOnlyWithItsKeyAndOnlyUnchanged)
{
    std::string library = ReadFileBytes(m_fixture.File("newer.dll"));
    std::string signature = ReadFileBytes(m_fixture.File("newer.dll.sig"));
    std::string altered = library;
    // Flips the lowest bit of the middle byte, so the altered library keeps the signed size and
    // only its content differs.
    altered[altered.size() / 2] ^= 1;
    // A key the signature was not made with; trusting it alone must not accept the library.
    CTrustedKey otherKey = {"other", m_otherPem.c_str()};

    struct Case
    {
        const char* name;
        std::string library, signature;
        CTrustedKeys keys;
        SignedFileCheck expected;
    } cases[] = {
        {"as signed, test key trusted", library, signature, TestKeys(), SIGNED_FILE_VALID},
        {"as signed, other key trusted only", library, signature, CTrustedKeys{&otherKey, 1}, SIGNED_FILE_INVALID},
        {"as signed, the shipped program's keys", library, signature, TrustedSigningKeys(), SIGNED_FILE_INVALID},
        {"one bit changed", altered, signature, TestKeys(), SIGNED_FILE_INVALID},
        {"one byte more", library + "x", signature, TestKeys(), SIGNED_FILE_INVALID},
        {"signed version text changed", library,
         Replace(signature, "Version: " + m_fixture.newerVersion, "Version: " + m_fixture.olderVersion), TestKeys(),
         SIGNED_FILE_INVALID},
        {"signed file name changed", library, Replace(signature, "File: sentrova.dll", "File: sentrova.dlL"),
         TestKeys(), SIGNED_FILE_INVALID},
        {"signed by the other key", library, ReadFileBytes(m_fixture.File("other.dll.sig")), TestKeys(),
         SIGNED_FILE_INVALID},
        {"line ends changed to CR LF", library, Replace(signature, "\n", "\r\n"), TestKeys(), SIGNED_FILE_INVALID},
        {"no signature file", library, "", TestKeys(), SIGNED_FILE_NO_SIGNATURE},
        {"empty library", "", signature, TestKeys(), SIGNED_FILE_NO_FILE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Verify(c.library, c.signature, c.keys));
    }
}

// The signature covers the header text up to signedSize followed by the library bytes. Verifying
// that message split into two ranges at any point must give the same result as verifying it whole,
// including cuts 0 and size, which leave one range empty.
TEST_F(UpdateSignedLibrary, DetachedSignatureOverRangesIsTheSameAsOverTheirConcatenation)
{
    std::string library = ReadFileBytes(m_fixture.File("newer.dll"));
    CSignatureFile signature;
    std::string text = ReadFileBytes(m_fixture.File("newer.dll.sig"));
    ASSERT_TRUE(ParseSignatureFile(text.data(), static_cast<DWORD>(text.size()), &signature));
    // The exact bytes the signature was made over: the signature file's text before its Signature
    // line, then the library.
    std::string message = std::string(signature.text, signature.signedSize) + library;
    // The same bytes cut at other places.
    size_t cuts[] = {0, 1, 100, message.size() / 2, message.size() - 1, message.size()};
    for (size_t cut : cuts)
    {
        CByteRange ranges[2] = {{message.data(), static_cast<DWORD>(cut)},
                                {message.data() + cut, static_cast<DWORD>(message.size() - cut)}};
        EXPECT_EQ(SIGNATURE_VALID,
                  VerifyDetachedSignature(ranges, 2, signature.signature, signature.signatureSize, TestKeys()))
            << "cut at " << cut;
    }
}

// Parses a table of signature texts that must be accepted or rejected, then checks one accepted
// text field by field.
TEST(UpdateSignatureFile, TakesApartOnlyTheWrittenForm)
{
    // Mixed-case hex digits that decode to the bytes 0x0a and 0x1b, as the checks at the end
    // expect.
    const std::string hex = "0a1B";
    struct Case
    {
        const char* name;
        std::string text;
        bool parsed;
    } cases[] = {
        {"attributes and signature", "Sentrova-Signature: 1\nFile: a.dll\nVersion: 1.2\nSignature: " + hex + "\n", true},
        {"CR LF line ends", "Sentrova-Signature: 1\r\nFile: a.dll\r\nSignature: " + hex + "\r\n", true},
        {"no line end after the signature", "Sentrova-Signature: 1\nSignature: " + hex, true},
        {"other first line", "Sentrova-Signature: 2\nSignature: " + hex + "\n", false},
        {"no signature line", "Sentrova-Signature: 1\nFile: a.dll\n", false},
        {"odd number of hex digits", "Sentrova-Signature: 1\nSignature: 0a1\n", false},
        {"not hex", "Sentrova-Signature: 1\nSignature: 0g\n", false},
        {"empty signature", "Sentrova-Signature: 1\nSignature:\n", false},
        {"a line after the signature", "Sentrova-Signature: 1\nSignature: " + hex + "\nFile: b.dll\n", false},
        {"a line without a colon", "Sentrova-Signature: 1\nFile a.dll\nSignature: " + hex + "\n", false},
        {"a name with a blank", "Sentrova-Signature: 1\nFile name: a\nSignature: " + hex + "\n", false},
        {"an attribute twice", "Sentrova-Signature: 1\nFile: a\nfile: b\nSignature: " + hex + "\n", false},
        {"a value of 260 characters",
         "Sentrova-Signature: 1\nFile: " + std::string(260, 'a') + "\nSignature: " + hex + "\n", false},
        {"a NUL byte", std::string("Sentrova-Signature: 1\nFile: a\0b\nSignature: 0a\n", 43), false},
        {"more than 4096 bytes",
         "Sentrova-Signature: 1\nSignature: " + std::string(4096, 'a') + "\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSignatureFile file;
        EXPECT_EQ(c.parsed, ParseSignatureFile(c.text.data(), static_cast<DWORD>(c.text.size()), &file) != FALSE);
    }

    CSignatureFile file;
    // The File value has blanks on both sides, and the lookups below name attributes in other
    // case, showing that values are trimmed and names matched without regard to case.
    std::string text = "Sentrova-Signature: 1\nFile:  a.dll \nVersion: 1.2\nSignature: " + hex + "\n";
    ASSERT_TRUE(ParseSignatureFile(text.data(), static_cast<DWORD>(text.size()), &file));
    EXPECT_STREQ("a.dll", SignatureAttribute(file, "file"));
    EXPECT_STREQ("1.2", SignatureAttribute(file, "Version"));
    // The Signature line is not returned as an attribute.
    EXPECT_EQ(NULL, SignatureAttribute(file, "Signature"));
    // signedSize ends where the Signature line begins, so the signed part is every line before it.
    EXPECT_EQ(text.find("Signature: 0a"), file.signedSize);
    ASSERT_EQ(2u, file.signatureSize);
    EXPECT_EQ(0x0a, file.signature[0]);
    EXPECT_EQ(0x1b, file.signature[1]);
}

// The shipped trust list holds exactly one key, the makers' key. The test key's text must appear
// neither in the makers' key source nor in the pem the program uses, which keeps the key that
// accepts test-signed libraries separate from the program's.
TEST(UpdateSignatureKeys, TheShippedProgramTrustsTheMakersKeyOnly)
{
    const CTrustedKeys& keys = TrustedSigningKeys();
    ASSERT_EQ(1, keys.count);
    EXPECT_EQ(MakersSigningKey().pem, keys.keys[0].pem);
    std::string makers = SourceFile("base/makers_key.cpp");
    std::string test = SourceFile("tests/keys/test-public.pem");
    ASSERT_GT(test.size(), 100u);
    // The test key's base64 body (its second line) is nowhere in the program's key.
    std::string testLine = test.substr(test.find('\n') + 1, 64);
    EXPECT_EQ(std::string::npos, makers.find(testLine));
    EXPECT_EQ(std::string::npos, std::string(keys.keys[0].pem).find(testLine));
}

// IsHigherVersion compares dot-separated numbers one by one, with missing numbers counting as 0. A
// candidate wins only if it is well formed and strictly higher: no empty part, no trailing text,
// at most 9 digits per number (10 fails) and fewer than 9 numbers. A current text that is not
// numbers loses to a valid candidate.
TEST(UpdateVersion, HigherMeansHigherNumberByNumber)
{
    struct Case
    {
        const char* candidate;
        const char* current;
        bool higher;
    } cases[] = {
        {"2026.12.2", "2026.12.1", true},
        {"2026.12.10", "2026.12.9", true},     // numbers, not text
        {"2026.12.9", "2026.12.10", false},
        {"2027", "2026.99.99", true},
        {"2026.12.1", "2026.12.1", false},
        {"2026.12.1.0", "2026.12.1", false},   // missing numbers count as 0
        {"2026.12.1.1", "2026.12.1", true},
        {"2026.012.1", "2026.12.1", false},
        {"2025.12.1", "2026.12.1", false},
        {"2026.12.2a", "2026.12.1", false},    // not dotted numbers: never accepted
        {"2026..2", "2026.1", false},
        {".2026", "1", false},
        {"2026.", "1", false},
        {"", "1", false},
        {"1234567890.1", "1", false},          // a number of 10 digits
        {"1.1.1.1.1.1.1.1.1", "1", false},     // 9 numbers
        {"999999999.999999999", "1", true},
        {"1.0", "beta", true},                 // a current text that is not numbers counts as the lowest
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.higher, IsHigherVersion(c.candidate, c.current)) << c.candidate << " over " << c.current;
}

// ParseContentLength skips leading blanks, takes an optional sign and the leading digits, ignores
// what follows, and gives 0 without digits. Too-large magnitudes clamp to 0x7FFFFFFFFFFFFFFF with
// the sign kept; 4294967296 shows that values past 32 bits are kept whole.
TEST(UpdateContentLength, ReadsTheLeadingNumberWithoutWrapping)
{
    struct Case
    {
        const char* text;
        LONGLONG value;
    } cases[] = {
        {"1234", 1234},
        {"  42abc", 42},
        {"+7", 7},
        {"-5", -5},
        {"abc", 0},
        {"", 0},
        {"4294967296", 4294967296LL},
        {"99999999999999999999999", 0x7FFFFFFFFFFFFFFFLL},
        {"-99999999999999999999999", -0x7FFFFFFFFFFFFFFFLL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, ParseContentLength(c.text)) << c.text;
}
