#pragma once
// Keys and PEM texts made, written and read by the OpenSSL library: the independent side of the key-file
// tests.
#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/key_file/rsa_key_numbers.h"
#include <memory>

// An OpenSSL key, freed with it.
struct OpenSslKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using OpenSslKey = std::unique_ptr<EVP_PKEY, OpenSslKeyDeleter>;

// Throws std::runtime_error when OpenSSL cannot make the key.
OpenSslKey OpenSslRsaKey(int bits, int primes = 2);
OpenSslKey OpenSslEcKey(); // P-256

// PEM texts as OpenSSL writes them. cipher null: the clear PKCS#8 form.
std::string OpenSslPkcs8Pem(const EVP_PKEY* key, const EVP_CIPHER* cipher = nullptr,
                            const std::string& passphrase = "");
// PKCS#8 encrypted with a PKCS#5 v1.5 or PKCS#12 scheme (e.g. NID_pbe_WithSHA1And3_Key_TripleDES_CBC).
std::string OpenSslPkcs8PemWithScheme(const EVP_PKEY* key, int schemeNid, const std::string& passphrase);
// The older form: "RSA PRIVATE KEY" or "EC PRIVATE KEY", encrypted in its headers when cipher is given.
std::string OpenSslTraditionalPem(const EVP_PKEY* key, const EVP_CIPHER* cipher = nullptr,
                                  const std::string& passphrase = "");
std::string OpenSslPublicPem(const EVP_PKEY* key);
std::string OpenSslRsaPublicKeyPem(const EVP_PKEY* key); // "RSA PUBLIC KEY"

// What OpenSSL reads in text; null when it refuses.
OpenSslKey OpenSslReadPrivate(const std::string& text, const std::string& passphrase);
OpenSslKey OpenSslReadPublic(const std::string& text);
bool OpenSslChecks(const EVP_PKEY* key); // EVP_PKEY_check: the private key is consistent

RsaKeyNumbers OpenSslNumbers(const EVP_PKEY* key);
RsaPublicNumbers OpenSslPublicNumbers(const EVP_PKEY* key);

// Any PEM block as OpenSSL reads and writes it (64-letter lines).
struct OpenSslPem {
    std::string label;
    std::vector<uint8_t> der;
};
OpenSslPem OpenSslReadPem(const std::string& text); // throws std::runtime_error when OpenSSL cannot
std::string OpenSslWritePem(const std::string& label, const std::vector<uint8_t>& der);
// The same block with its base64 wrapped at width letters a line, lines ending in eol.
std::string Rewrapped(const std::string& text, size_t width, const std::string& eol);
