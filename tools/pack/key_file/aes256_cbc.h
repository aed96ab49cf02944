#pragma once
// The two primitives of PBES2 as an encrypted private key uses them (RFC 8018, B.2.5 with AES and
// A.2): PBKDF2-HMAC-SHA256 and AES-256 in CBC mode with PKCS#7 padding (RFC 5652, 6.3), both
// libgcrypt's. The padding is written and checked here, strictly.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/pack/key_file/secret_bytes.h"

constexpr size_t kAesBlock = 16;
constexpr size_t kAes256KeySize = 32;

// keyLength bytes derived from passphrase and salt with iterations (>= 1) rounds.
void Pbkdf2HmacSha256(const std::string& passphrase, std::span<const uint8_t> salt, uint64_t iterations,
                      uint8_t* key, size_t keyLength);

// plain padded with 1..16 bytes, each holding the pad's length, then encrypted; key: 32 bytes, iv: 16.
SecretBytes EncryptAes256Cbc(const uint8_t* key, const uint8_t* iv, std::span<const uint8_t> plain);

// The plain bytes, or nothing when the length is not a whole number of blocks (none counts too) or
// the padding is not exactly what EncryptAes256Cbc writes.
std::optional<SecretBytes> DecryptAes256Cbc(const uint8_t* key, const uint8_t* iv,
                                            std::span<const uint8_t> encrypted);
