#pragma once
// What PKCS#8 and SubjectPublicKeyInfo share for an RSA key: the AlgorithmIdentifier, rsaEncryption
// with NULL parameters (RFC 8017, A.1; the only one the packager reads and the one OpenSSL writes),
// and the numbers, none of which may be zero.
#include <cstdint>
#include <vector>

#include "tools/pack/key_file/der_reader.h"
#include "tools/pack/key_file/secret_bytes.h"

SecretBytes RsaAlgorithmIdentifier();

// Reads one from reader; another algorithm is refused as not RSA (KeyFileRefusal, kNotRsa).
void ReadRsaAlgorithmIdentifier(DerReader& reader);

// Reads the next INTEGER into number, without leading zeros; refuses a zero.
void ReadRsaNumber(DerReader& reader, std::vector<uint8_t>& number);
