#pragma once
// AES-256 in CBC mode (NIST SP 800-38A, 6.2) with PKCS#7 padding (RFC 5652, 6.3), as PBES2 uses it for
// an encrypted private key (RFC 8018, B.2.5 with AES). Encryption runs on the project's forward engine,
// decryption on Aes256Inverse.
#include <cstdint>
#include <optional>
#include <span>

#include "crypto/aes256.h"
#include "tools/pack/key_file/aes256_inverse.h"
#include "tools/pack/key_file/secret_bytes.h"

constexpr size_t kAesBlock = 16;

// plain padded with 1..16 bytes, each holding the pad's length, then encrypted; iv: 16 bytes.
SecretBytes EncryptAes256Cbc(const AES256& cipher, const uint8_t* iv, std::span<const uint8_t> plain);

// The plain bytes, or nothing when the length is not a whole number of blocks (none counts too) or
// the padding is not exactly what EncryptAes256Cbc writes.
std::optional<SecretBytes> DecryptAes256Cbc(const Aes256Inverse& cipher, const uint8_t* iv,
                                            std::span<const uint8_t> encrypted);
