#pragma once
// PKCS#8 EncryptedPrivateKeyInfo (RFC 5208, section 6), the form of "-----BEGIN ENCRYPTED PRIVATE
// KEY-----", in the one method the packager reads and writes: PBES2 (RFC 8018, 6.2) with PBKDF2-HMAC-
// SHA256 (A.2, B.1.2) and AES-256-CBC (B.2.5), as OpenSSL writes it for aes-256-cbc.
#include <cstdint>
#include <span>
#include <string>

#include "tools/pack/key_file/aes256_cbc.h"

#include "tools/pack/key_file/secret_bytes.h"

// PBKDF2 rounds of a key the packager writes: reading it back costs well under a second (see the
// key_file_bench benchmark), while each guess at the passphrase costs an attacker as much.
constexpr uint64_t kPbkdf2Iterations = 600000;
// The most a key file may ask for; more is refused before any work, so a hostile file cannot keep the
// packager busy for hours. OpenSSL writes 2048.
constexpr uint64_t kPbkdf2IterationLimit = 10000000;
constexpr size_t kPbkdf2SaltSize = 16;

struct Pbes2Parameters {
    std::span<const uint8_t> salt;
    uint64_t iterations = 0;
    std::span<const uint8_t> iv;        // 16 bytes
    std::span<const uint8_t> encrypted; // whole AES blocks
};

// The DER of an EncryptedPrivateKeyInfo with these parameters (keyLength omitted, the PRF named).
SecretBytes EncodeEncryptedPrivateKeyInfo(const Pbes2Parameters& parameters);

// Reads the structure without deriving anything. Refuses (KeyFileRefusal) other methods, iteration
// counts over kPbkdf2IterationLimit and any DER fault. The spans point into der.
Pbes2Parameters DecodeEncryptedPrivateKeyInfo(std::span<const uint8_t> der);

// The PrivateKeyInfo encrypted under passphrase with a random salt and IV.
SecretBytes EncryptPrivateKeyInfo(std::span<const uint8_t> privateKeyInfo, const std::string& passphrase,
                                  uint64_t iterations = kPbkdf2Iterations);

// The decrypted bytes; refuses a padding that is not exactly PKCS#7 as a wrong passphrase.
SecretBytes DecryptPrivateKeyInfo(const Pbes2Parameters& parameters, const std::string& passphrase);
