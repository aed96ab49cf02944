#pragma once
// Per-thread working storage for the products and the long division, kept from call to call and
// grown in whole blocks like CBigNum: a run of products and reductions of one size allocates only
// in its first steps.
#include <cstdint>

#include "bignum/limbs.h"

int32_t RoundUpToBlocks(int32_t n);

enum class ScratchUse { kProduct, kDivisor, kCount };

// At least n limbs, contents unspecified. Valid until this thread's next call for the same use.
limb* Scratch(ScratchUse use, int32_t n);
