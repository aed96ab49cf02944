#pragma once
// What a PEM key file holds, told from its block labels and headers alone: nothing is decoded or
// decrypted and no passphrase is asked for, so the packager can decide before anything would prompt.
#include <string>

enum class PemKeyKind {
    kUnknown,             // no key block found (not PEM, or another kind of PEM)
    kPublicKey,           // PUBLIC KEY, RSA PUBLIC KEY
    kPrivateKey,          // a private key in the clear (PRIVATE KEY, RSA PRIVATE KEY, ...)
    kEncryptedPrivateKey, // ENCRYPTED PRIVATE KEY (PKCS#8), or a private key with Proc-Type: 4,ENCRYPTED
};

// The kind of the first key block in text.
PemKeyKind PemKeyKindOf(const std::string& text);
