#pragma once
// libgcrypt, started once for the whole process: the key files' PBKDF2, AES-256-CBC and random bytes,
// and the packager's RSA. Its "secure memory" pool is left off: too small for 8192-bit keys, it would
// only warn, and the packager keeps no secret in memory longer than one run.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Throws std::runtime_error when the libgcrypt found is older than the one built against.
void StartGcrypt();

// Bytes from libgcrypt's strong generator (seeded from the system's random source).
void FillRandomBytes(uint8_t* data, size_t length);
