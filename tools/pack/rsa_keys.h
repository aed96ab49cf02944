#pragma once
// The packager's RSA keys. Only 8192-bit keys with an exponent that fits in 64 bits are taken, since
// only those can match a launcher. The arithmetic on the private key is libgcrypt's (blinded,
// constant time), never our own big-number code; the key files are the same PEM files on Linux and
// Windows (rsa_backend.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "package/public_key.h"
#include "tools/pack/pem_key_kind.h"

// The library's private key; the backend defines it.
struct PrivateKeyState;
struct PrivateKeyDeleter {
    void operator()(PrivateKeyState* key) const;
};
using PrivateKey = std::unique_ptr<PrivateKeyState, PrivateKeyDeleter>;

constexpr int kRsaBits = 8192;

// The public key file that goes with a private one: "key.pem" -> "key.pub.pem", the one naming of
// this project (the development key is named so too); any other name gets ".pub.pem" appended.
std::string PublicKeyPathFor(const std::string& privatePath);

// Writes a new key pair: path (private, PKCS#8 PEM, readable by its owner only; encrypted with
// AES-256 when a passphrase is given) and PublicKeyPathFor(path) (public PEM). Refuses to replace
// existing files. Returns the public half.
RsaPublicKey GenerateKeyPair(const std::string& path,
                             const std::optional<std::string>& passphrase = std::nullopt);

// Reads a PEM private key; an encrypted one is opened with passphrase, or, without one, with the
// passphrase typed once at the terminal. Without a terminal an encrypted key is refused before any
// prompt, naming the passphrase options.
PrivateKey LoadPrivateKey(const std::string& path,
                          const std::optional<std::string>& passphrase = std::nullopt);
// Reads a PEM public key; a private key is refused as such, without asking for a passphrase.
RsaPublicKey LoadPublicKey(const std::string& path);
// What the key file at path holds, from its PEM labels (see pem_key_kind.h).
PemKeyKind KeyFileKind(const std::string& path);
RsaPublicKey PublicHalf(const PrivateKey& key);

// out = in^d mod n, both 1024 bytes most significant first; in must be below the modulus.
void PrivateRsa(const PrivateKey& key, const uint8_t* in, uint8_t* out);
