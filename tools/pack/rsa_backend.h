#pragma once
// What the RSA library does for rsa_keys.cpp: libgcrypt's with the packager's own PEM code
// (rsa_backend_gcrypt.cpp), on both platforms. Key texts are PEM: PKCS#8 private keys (encrypted:
// PBES2 with PBKDF2-HMAC-SHA256 and AES-256-CBC) and SubjectPublicKeyInfo public keys.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pack/progress.h"
#include "tools/pack/rsa_keys.h"

// A new kRsaBits key with exponent 65537, advancing progress while primes are searched. An
// interruption ends the search (and, where the library cannot be stopped, the process: interrupt.h).
PrivateKey GenerateRsaKey(Progress& progress);

std::string PrivateKeyText(const PrivateKey& key, const std::optional<std::string>& passphrase);
std::string PublicKeyText(const PrivateKey& key);

// A private key read whole whose numbers do not make one RSA key; what() says which disagree.
struct UnsoundKey : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The key in text, or nothing when it is not a private key this backend reads or the passphrase is
// wrong; why goes to reason, when the backend can tell. Throws UnsoundKey for a key read whole whose
// numbers disagree (n = p q, e d = 1 modulo lcm(p-1, q-1), the CRT parts).
PrivateKey ParsePrivateKey(const std::string& text, const std::optional<std::string>& passphrase,
                           std::string& reason);
// A public key's numbers, big-endian without leading zero bytes, whatever their size.
struct PublicNumbers {
    std::vector<uint8_t> modulus;
    std::vector<uint8_t> exponent;
};
PublicNumbers PublicNumbersOf(const PrivateKey& key);

// The public key in text, or nothing when there is none.
std::optional<PublicNumbers> ParsePublicKey(const std::string& text);
