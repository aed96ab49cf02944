#pragma once
// PKCS#8 PrivateKeyInfo (RFC 5208, section 5; version 0, no attributes) holding a PKCS#1 two-prime
// RSAPrivateKey (RFC 8017, A.1.2; version 0), the form of "-----BEGIN PRIVATE KEY-----".
#include <cstdint>
#include <span>

#include "tools/pack/key_file/rsa_key_numbers.h"
#include "tools/pack/key_file/secret_bytes.h"

SecretBytes EncodePrivateKeyInfo(const RsaKeyNumbers& key);

// Refuses (KeyFileRefusal) other algorithms, multi-prime keys, zero numbers and any DER fault.
RsaKeyNumbers DecodePrivateKeyInfo(std::span<const uint8_t> der);
