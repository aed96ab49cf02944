#pragma once
// PBKDF2 (RFC 8018, section 5.2) with HMAC-SHA256 as its pseudorandom function: the key derivation of
// the packager's encrypted key files.
#include <cstddef>
#include <cstdint>

#include "crypto/engine_factory.h"

// Writes keyLength bytes derived from password and salt with iterations (>= 1) rounds.
void Pbkdf2HmacSha256(const EngineFactory& engines, const uint8_t* password, size_t passwordLength,
                      const uint8_t* salt, size_t saltLength, uint64_t iterations, uint8_t* key,
                      size_t keyLength);
