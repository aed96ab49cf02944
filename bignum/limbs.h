#pragma once
// Limb primitives: raw little-endian arrays of 64-bit limbs with explicit counts. They allocate
// nothing, check nothing, and never touch limbs outside the stated ranges. Destinations are sized
// (and zeroed where a product accumulates) by the caller and share no limb with the sources.
// Every count is at least 1. A carry that would run past the stated range is dropped: the caller
// guarantees that the sum fits.
#include <cstdint>

using limb = uint64_t;

void LimbsMul(limb* r, const limb* a, uint64_t an, const limb* b, uint64_t bn); // r[0..an+bn) += a*b
void LimbsMulWord(limb* r, const limb* a, uint64_t n, limb w);                  // r[0..n+1) += a*w
void LimbsSqr(limb* r, const limb* a, uint64_t n);                              // r[0..2n) += a*a
// (hi:lo) / d with hi < d.
void WordDivRem(limb hi, limb lo, limb d, limb* quotient, limb* remainder);
void WordDiv(limb hi, limb lo, limb d, limb* quotient);

// u[0..n] -= a*w, where u is the n+1 limb window of a long division and a the n-limb divisor.
// Returns true when the true difference is negative; u then holds it modulo 2^(64(n+1)).
// One pass instead of a LimbsMulWord product followed by a separate subtraction.
bool LimbsSubMulWord(limb* u, const limb* a, uint64_t n, limb w);
// u[0..n] += a (n limbs), the carry out of u[n] dropped: undoes one excess divisor multiple.
void LimbsAddBack(limb* u, const limb* a, uint64_t n);
