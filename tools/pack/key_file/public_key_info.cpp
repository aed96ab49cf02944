#include "tools/pack/key_file/public_key_info.h"

#include "tools/pack/key_file/der_writer.h"
#include "tools/pack/key_file/key_file_fault.h"
#include "tools/pack/key_file/rsa_der_parts.h"

SecretBytes EncodePublicKeyInfo(std::span<const uint8_t> n, std::span<const uint8_t> e) {
    const SecretBytes rsaKey = DerSequence({DerUnsignedInteger(n), DerUnsignedInteger(e)});
    return DerSequence({RsaAlgorithmIdentifier(), DerBitString(rsaKey)});
}

RsaPublicNumbers DecodePublicKeyInfo(std::span<const uint8_t> der) {
    DerReader info = DerReader::WholeSequence(der, "the key");
    ReadRsaAlgorithmIdentifier(info);
    const std::span<const uint8_t> rsaKey = info.BitString();
    info.End("the key");

    DerReader rsa = DerReader::WholeSequence(rsaKey, "the RSA key");
    RsaPublicNumbers key;
    for (std::vector<uint8_t>* number : {&key.n, &key.e}) {
        ReadRsaNumber(rsa, *number);
    }
    rsa.End("the RSA key");
    return key;
}
