// The makers' public key. They sign with its private half, which never enters this repository
// (tools/sign-release.py takes its path from outside).
#include "base/signature.h"

namespace
{
const char kMakersKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA50/J0teg0F4iY+TA9f/J\n"
    "zmasEysaiawxFHSkGC5/Xi+uQLg1eQq38mRnEs/BuoTIAmYW7Z7cHaxK1CNZWJnM\n"
    "vSzkptgmc8ymF/W8lj6yWx914eOJuF+pEvBKc5zwU3LJALgf3Es8JOVKASkLAA7w\n"
    "yQDOH4FqMrCX+kqWSpo2aaG2WvOmZUDAl+z/ncY/nodghaSKUYtRlcnRRYxs8zD/\n"
    "qQz85eWqb+036EsBdUaXJGgn3+ei0Vtt4asV5AoiCK/nUaWTP1fX30hiIug12koc\n"
    "TxcnUgz88BY55+UCr7sbM6Bn6U1kHEVtkTUVpqfkPqp34mrTGeLMY+f3tMnnY/mn\n"
    "TwIDAQAB\n"
    "-----END PUBLIC KEY-----\n"
    ;
}

const CTrustedKey& MakersSigningKey()
{
    static const CTrustedKey key = {"Sentrova makers", kMakersKey};
    return key;
}
