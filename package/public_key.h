#pragma once
// An RSA public key as the reader uses it: the modulus as 1024 bytes, most significant first
// (8192 bits), and an exponent of one 64-bit word.
#include <cstdint>

struct RsaPublicKey {
    uint8_t modulus[1024];
    uint64_t exponent;
};

// Fixed when the launcher is built (target `public_key`, made from TARNWICK_PUBLIC_KEY).
extern const RsaPublicKey kBuiltInPublicKey;
