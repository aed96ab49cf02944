#pragma once
// A short name for an RSA public key that both halves of a pair, and a built launcher, show alike:
// SHA-256 over the key exactly as the launcher stores it (1024 modulus bytes, most significant
// first, then the exponent as a little-endian 64-bit word), written "SHA256:" and 64 hex digits.
#include <string>

#include "package/public_key.h"

std::string KeyFingerprint(const RsaPublicKey& key);
