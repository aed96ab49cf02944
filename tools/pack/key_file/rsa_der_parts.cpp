#include "tools/pack/key_file/rsa_der_parts.h"

#include "tools/pack/key_file/der_writer.h"
#include "tools/pack/key_file/key_file_fault.h"
#include "tools/pack/key_file/key_oids.h"

SecretBytes RsaAlgorithmIdentifier() {
    return DerSequence({DerOid(kOidRsaEncryption), DerNull()});
}

void ReadRsaAlgorithmIdentifier(DerReader& reader) {
    DerReader algorithm = reader.Sequence();
    const std::span<const uint8_t> oid = algorithm.Oid();
    if (!SameOid(oid, kOidRsaEncryption)) {
        Refuse(KeyFileFault::kNotRsa, "it is not an RSA key (its algorithm is OID " + OidText(oid) + ")");
    }
    algorithm.Null();
    algorithm.End("the key's algorithm");
}

void ReadRsaNumber(DerReader& reader, std::vector<uint8_t>& number) {
    const std::span<const uint8_t> value = reader.UnsignedInteger();
    if (value.empty()) {
        RefuseDamaged("an RSA number is zero");
    }
    number.assign(value.begin(), value.end());
}
