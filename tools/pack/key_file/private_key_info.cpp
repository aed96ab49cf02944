#include "tools/pack/key_file/private_key_info.h"

#include "tools/pack/key_file/der_writer.h"
#include "tools/pack/key_file/key_file_fault.h"
#include "tools/pack/key_file/rsa_der_parts.h"

SecretBytes EncodePrivateKeyInfo(const RsaKeyNumbers& key) {
    const SecretBytes rsaKey =
        DerSequence({DerSmallInteger(0), DerUnsignedInteger(key.n), DerUnsignedInteger(key.e),
                     DerUnsignedInteger(key.d), DerUnsignedInteger(key.p), DerUnsignedInteger(key.q),
                     DerUnsignedInteger(key.dp), DerUnsignedInteger(key.dq), DerUnsignedInteger(key.qinv)});
    return DerSequence({DerSmallInteger(0), RsaAlgorithmIdentifier(), DerOctetString(rsaKey)});
}

RsaKeyNumbers DecodePrivateKeyInfo(std::span<const uint8_t> der) {
    DerReader info = DerReader::WholeSequence(der, "the key");
    if (info.SmallInteger() != 0) {
        Refuse(KeyFileFault::kUnsupportedForm, "it is a PKCS#8 key of a version the packager does not read");
    }
    ReadRsaAlgorithmIdentifier(info);
    const std::span<const uint8_t> rsaKey = info.OctetString();
    info.End("the key (it carries attributes or a public key)");

    DerReader rsa = DerReader::WholeSequence(rsaKey, "the RSA key");
    // Version 1 adds otherPrimeInfos (RFC 8017, A.1.2).
    if (rsa.SmallInteger() != 0) {
        Refuse(KeyFileFault::kUnsupportedForm,
               "it is a multi-prime RSA key; the packager reads two-prime keys");
    }
    RsaKeyNumbers key;
    for (std::vector<uint8_t>* number :
         {&key.n, &key.e, &key.d, &key.p, &key.q, &key.dp, &key.dq, &key.qinv}) {
        ReadRsaNumber(rsa, *number);
    }
    rsa.End("the RSA key");
    return key;
}
