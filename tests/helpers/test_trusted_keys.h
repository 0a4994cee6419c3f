#pragma once
// The trusted key list of a program or component built for the tests: the makers' key and the
// tests' key (tests/keys/test-public.pem), so that what the tests sign is taken. It defines
// TrustedSigningKeys() in place of the program's own list (base/trusted_keys.cpp): include it in
// exactly one source of such a program, never in anything shipped.

#include "base/signature.h"

namespace testkeys
{
const char kTestKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEApV5DFIE3LKG/C0NrYbS3\n"
    "9VDT93MCdVlSOlhlm027hskhDB44hDi6lEYFWYMYtP1sx5bZ4PCkwwqyxMAIFWkT\n"
    "0GdGWCpkftqLGcGKRqBJE1P6OfFxJ3S3OagGcf4ssdN80wSUUGNonJxvuNrlzpi4\n"
    "mB5XjMhe1/37S/wrtZu9tOUfzVMZ2xRRSM8mWcm2tZFNzt1QkmyFSqtN7c1fBMME\n"
    "cCRXo8XRbvNCLR2sLxN4oGpW0QN6NKHib2Pyr3AovsLy4OGamZEynGQukrZnKxmA\n"
    "VxLsLGvIstxfNBP8+D4h+am97vEH8/36S7PWdgzpopwMeEsQgzZMciOyQ5TeXRdG\n"
    "zQIDAQAB\n"
    "-----END PUBLIC KEY-----\n"
    ;
}

const CTrustedKeys& TrustedSigningKeys()
{
    static const CTrustedKey keys[] = {MakersSigningKey(), {"Sentrova tests", testkeys::kTestKey}};
    static const CTrustedKeys trusted = {keys, 2};
    return trusted;
}
