#pragma once
// The packager's RSA key files without OpenSSL, in the forms OpenSSL's packager reads and writes, so
// keys move both ways between the two builds:
//   "-----BEGIN PRIVATE KEY-----"            PKCS#8, two-prime rsaEncryption
//   "-----BEGIN ENCRYPTED PRIVATE KEY-----"  the same under PBES2: PBKDF2-HMAC-SHA256, AES-256-CBC
//   "-----BEGIN PUBLIC KEY-----"             SubjectPublicKeyInfo, rsaEncryption
// Nothing else is read; every refusal says why in one line. Only the form is checked, not that the
// numbers make a working key (n = p q, ...).
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/key_file/key_file_fault.h"
#include "tools/pack/key_file/rsa_key_numbers.h"

// A key read, or why not.
template <typename Key> struct KeyFileRead {
    std::optional<Key> key;
    KeyFileFault fault = KeyFileFault::kNone;
    std::string reason; // one line for the publisher, e.g. "the passphrase is wrong (...)"; empty with a key
};

// The PEM text of a private key: encrypted under passphrase with kPbkdf2Iterations PBKDF2 rounds
// (encrypted_private_key_info.h) and a random salt and IV, or in the clear without one. Numbers may
// have leading zeros; they are written without. Throws std::runtime_error when libgcrypt fails.
std::string PrivateKeyPem(const RsaKeyNumbers& key, const std::optional<std::string>& passphrase);
std::string PublicKeyPem(const std::vector<uint8_t>& n, const std::vector<uint8_t>& e);

// Reads the first PEM block of text; passphrase opens an encrypted key and is ignored for a clear one.
KeyFileRead<RsaKeyNumbers> ReadPrivateKeyPem(const std::string& text,
                                             const std::optional<std::string>& passphrase);
KeyFileRead<RsaPublicNumbers> ReadPublicKeyPem(const std::string& text);
