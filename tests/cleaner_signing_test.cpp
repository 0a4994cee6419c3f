// The tests' own signatures, checked by the program's signature code: what the cleaner tests sign
// here is what the makers' tool would sign.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/signature.h"
#include "tests/cleaner_test_util.h"
#include "tests/testutil.h"

namespace
{
// Builds a one-entry key list around slot. Its pem points into the caller's string, so that string
// must outlive every use of the returned list, and each call overwrites the same slot.
CTrustedKeys KeysFrom(const std::string& pem, CTrustedKey* slot)
{
    slot->name = "test";
    slot->pem = pem.c_str();
    CTrustedKeys keys = {slot, 1};
    return keys;
}

std::string PublicKey(const char* name)
{
    // For the name "test" this reads tests/keys/test-public.pem under the source directory, with
    // "Z:" put in front of the path.
    return testutil::ReadFileBytes(std::string("Z:") + SENTROVA_SOURCE_DIR + "/tests/keys/" + name + "-public.pem");
}
}

TEST(CleanerSigning, TheTestsSignaturesHoldForTheirKeyOnly)
{
    std::string content = cleanertest::CleanerText(1, "Signed", {"DeleteKey \"HKCU\\Software\\X\""});
    std::string signature = cleanertest::SignatureFor(content, "signed.scl");
    CSignatureFile parsed;
    ASSERT_TRUE(ParseSignatureFile(signature.data(), static_cast<DWORD>(signature.size()), &parsed));
    EXPECT_STREQ("signed.scl", SignatureAttribute(parsed, "File"));

    std::string testPem = PublicKey("test");
    std::string otherPem = PublicKey("other");
    CTrustedKey slot;
    // The same parsed signature must hold for the test key. It must fail for the other key, and
    // fail again once one bit of the content changes.
    EXPECT_EQ(SIGNATURE_VALID, VerifySignatureFile(parsed, content.data(), static_cast<DWORD>(content.size()),
                                                   KeysFrom(testPem, &slot)));
    EXPECT_EQ(SIGNATURE_INVALID, VerifySignatureFile(parsed, content.data(), static_cast<DWORD>(content.size()),
                                                     KeysFrom(otherPem, &slot)));
    std::string altered = content;
    // XOR with 1 flips the lowest bit of the third byte from the end, so the length stays the same
    // and only the content differs.
    altered[altered.size() - 3] ^= 1;
    EXPECT_EQ(SIGNATURE_INVALID, VerifySignatureFile(parsed, altered.data(), static_cast<DWORD>(altered.size()),
                                                     KeysFrom(testPem, &slot)));
}
