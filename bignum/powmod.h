#pragma once
// The RSA public operation: a block of CBigNum::kLoadBytes (1024) bytes, most significant first,
// raised to the public exponent modulo the public modulus. out ends holding exactly 1024 bytes,
// the result padded at the front with zero bytes; whatever it held before is replaced. There is
// no range check: a block at or above the modulus is reduced like any other value. Always true.
#include <cstdint>
#include <vector>

#include "bignum/bignum.h"

bool RsaPublic(std::vector<uint8_t>& out, const uint8_t* block, const CBigNum& exponent,
               const CBigNum& modulus);
