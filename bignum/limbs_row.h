#pragma once
// The base form of the row loops under the limb primitives (internal to bignum). Each walks n >= 1
// limbs once with a running carry and returns the limb that leaves the row; the caller places it.
// On x86-64 the bulk of a row runs four limbs at a time (limbs_row_x64.h); the plain loops below
// take the first n mod 4 limbs there, and the whole row elsewhere.
#include "bignum/limbs.h"
#include "contract/expects.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARNWICK_LIMBS_X64 1
#include "bignum/limbs_row_x64.h"
#endif

namespace limbs_row {

// One limb of r += a*w: returns the new carry.
inline limb AddMulLimb(limb& r, limb a, limb w, limb carry) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * w + r + carry;
    r = static_cast<limb>(p);
    return static_cast<limb>(p >> 64);
}

inline limb DoubledLimb(const limb* a, uint64_t i) {
    return (a[i] << 1) | (i == 0 ? 0 : a[i - 1] >> 63);
}

} // namespace limbs_row

// r[0..n) += a[0..n) * w; returns the carry limb.
inline limb AddMulRow(limb* r, const limb* a, uint64_t n, limb w) {
    TARNWICK_EXPECTS(n >= 1);
    limb carry = 0;
#ifdef TARNWICK_LIMBS_X64
    const uint64_t head = n % 4;
    for (uint64_t i = 0; i < head; ++i) {
        carry = limbs_row::AddMulLimb(r[i], a[i], w, carry);
    }
    return n / 4 == 0 ? carry : AddMulSteps(r + head, a + head, n / 4, w, carry);
#else
    for (uint64_t i = 0; i < n; ++i) {
        carry = limbs_row::AddMulLimb(r[i], a[i], w, carry);
    }
    return carry;
#endif
}

// r[0..n) += (2 * a[0..n) mod 2^(64n)) * w: the prefix is doubled on the fly, limb by limb.
inline limb AddMulRowDoubled(limb* r, const limb* a, uint64_t n, limb w) {
    TARNWICK_EXPECTS(n >= 1);
    limb carry = 0;
#ifdef TARNWICK_LIMBS_X64
    // At least one plain limb first, so that the four-limb steps can read the limb below theirs.
    const uint64_t head = n - 4 * ((n - 1) / 4);
    for (uint64_t i = 0; i < head; ++i) {
        carry = limbs_row::AddMulLimb(r[i], limbs_row::DoubledLimb(a, i), w, carry);
    }
    return n == head ? carry : AddMulDoubledSteps(r + head, a + head, (n - head) / 4, w, carry);
#else
    for (uint64_t i = 0; i < n; ++i) {
        carry = limbs_row::AddMulLimb(r[i], limbs_row::DoubledLimb(a, i), w, carry);
    }
    return carry;
#endif
}
