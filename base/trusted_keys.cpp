// The list of keys this program trusts. Kept out of the program's main library (see the
// top-level CMakeLists.txt): a program built for the tests links a list of its own, which adds
// the test key, in place of this one. The shipped program trusts the makers' key only.
#include "base/signature.h"

const CTrustedKeys& TrustedSigningKeys()
{
    static const CTrustedKey keys[] = {MakersSigningKey()};
    static const CTrustedKeys trusted = {keys, 1};
    return trusted;
}
