#pragma once
// SubjectPublicKeyInfo (RFC 5280, 4.1) holding an RSAPublicKey (RFC 8017, A.1.1), the form of
// "-----BEGIN PUBLIC KEY-----".
#include <cstdint>
#include <span>

#include "tools/pack/key_file/rsa_key_numbers.h"
#include "tools/pack/key_file/secret_bytes.h"

SecretBytes EncodePublicKeyInfo(std::span<const uint8_t> n, std::span<const uint8_t> e);

// Refuses (KeyFileRefusal) other algorithms, zero numbers and any DER fault.
RsaPublicNumbers DecodePublicKeyInfo(std::span<const uint8_t> der);
