#pragma once
// Why a key file is refused: one kind, and one line for the publisher that names what was found.
#include <string>

enum class KeyFileFault {
    kNone,
    kNotPem,                // no -----BEGIN line
    kOtherContent,          // a PEM block of another kind: a public key where a private one is wanted, ...
    kUnsupportedForm,       // an RSA key in a form the packager does not read (PKCS#1 blocks, multi-prime)
    kNotRsa,                // a key of another algorithm
    kNeedsPassphrase,       // encrypted, and no passphrase given
    kWrongPassphrase,       // decryption gave no key (a damaged encrypted part looks the same)
    kUnsupportedEncryption, // encrypted by another method, or with more iterations than the limit
    kDamaged,               // PEM, base64 or DER not as they must be
};

// Thrown inside the key-file code; the readers in rsa_key_file.h return it as their result.
struct KeyFileRefusal {
    KeyFileFault fault;
    std::string reason; // e.g. "it is not an RSA key (its algorithm is OID 1.2.840.10045.2.1)"
};

// A wrong passphrase and a damaged encrypted part cannot be told apart: both decrypt to noise.
inline const char kWrongPassphraseReason[] =
    "the passphrase is wrong (or the key's encrypted part is damaged)";

[[noreturn]] inline void Refuse(KeyFileFault fault, const std::string& reason) {
    throw KeyFileRefusal{fault, reason};
}

// "it is damaged (what)"
[[noreturn]] inline void RefuseDamaged(const std::string& what) {
    Refuse(KeyFileFault::kDamaged, "it is damaged (" + what + ")");
}
