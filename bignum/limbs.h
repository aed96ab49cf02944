#pragma once
// Limb primitives: raw little-endian arrays of 64-bit limbs with explicit counts. They allocate
// nothing and never touch limbs outside the stated ranges; the counts, the separate arrays and hi < d
// are checked only in the builds that check contracts (contract/expects.h). Destinations are sized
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

// The long division keeps its working remainder as the ones' complement c = ~u, so that the
// quotient-digit step u -= a*w is the addition c += a*w: the same row loop as the products
// (divmod.cpp). A sum that wraps past the window's top means that u went negative.
void LimbsComplement(limb* r, uint64_t n);
// c[0..n] -= a (n limbs), the borrow out of c[n] dropped, that is u += a: undoes one excess
// divisor multiple.
void LimbsAddBackComplemented(limb* c, const limb* a, uint64_t n);
