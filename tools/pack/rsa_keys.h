#pragma once
// The packager's RSA keys, through OpenSSL. Only 8192-bit keys with an exponent that fits in 64
// bits are taken, since only those can match a launcher. The private operation is OpenSSL's
// (blinded, constant time), never our own big-number code.
#include <cstdint>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "package/public_key.h"

struct EvpKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PrivateKey = std::unique_ptr<EVP_PKEY, EvpKeyDeleter>;

constexpr int kRsaBits = 8192;

// Writes a new key pair: path (private, PKCS#8 PEM, mode 0600) and path + ".pub" (public PEM).
// Refuses to replace existing files.
void GenerateKeyPair(const std::string& path);

PrivateKey LoadPrivateKey(const std::string& path);
RsaPublicKey LoadPublicKey(const std::string& path);
RsaPublicKey PublicHalf(const PrivateKey& key);

// out = in^d mod n, both 1024 bytes most significant first; in must be below the modulus.
void PrivateRsa(const PrivateKey& key, const uint8_t* in, uint8_t* out);
