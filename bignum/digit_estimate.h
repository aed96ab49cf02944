#pragma once
// Quotient digits of the long division without a divide instruction per digit: the divisor's top
// two limbs (v1:v0, top bit of v1 set) get one reciprocal per division, after which each digit
// estimate is floor((u2:u1:u0) / (v1:v0)) from a few multiplications. That is exactly the value
// that Knuth's step D3 reaches by dividing (u2:u1) by v1 and refining against v0 (TAOCP 4.3.1),
// and the algorithm is Moller and Granlund, "Improved division by invariant integers" (2011),
// algorithms 5 (3/2 division) and 6 (its reciprocal).
#include "bignum/limbs.h"

namespace digit_estimate {

inline void Mul(limb a, limb b, limb& hi, limb& lo) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    hi = static_cast<limb>(p >> 64);
    lo = static_cast<limb>(p);
}

// (hi:lo) -= (bhi:blo) modulo 2^128.
inline void Sub2(limb& hi, limb& lo, limb bhi, limb blo) {
    const limb borrow = lo < blo ? 1 : 0;
    lo -= blo;
    hi = hi - bhi - borrow;
}

// (hi:lo) += (bhi:blo) modulo 2^128.
inline void Add2(limb& hi, limb& lo, limb bhi, limb blo) {
    lo += blo;
    hi = hi + bhi + (lo < blo ? 1 : 0);
}

} // namespace digit_estimate

// floor((2^192 - 1) / (v1:v0)) - 2^64, for v1 with its top bit set.
inline limb ReciprocalOf(limb v1, limb v0) {
    // Start from the one-limb reciprocal floor((2^128 - 1) / v1) - 2^64, which is never below the
    // two-limb one, and step down while (2^64 + r) * (v1:v0) exceeds 2^192 - 1 (at most a few times).
    limb r = 0;
    WordDiv(~v1, ~limb{0}, v1, &r);
    for (;;) {
        // (2^64 + r) * (v1:v0) = r*v0 + (r*v1 + v0) * 2^64 + v1 * 2^128, over four limbs.
        limb h0, p0, h1, p1;
        digit_estimate::Mul(r, v0, h0, p0);
        digit_estimate::Mul(r, v1, h1, p1);
        const unsigned __int128 mid = static_cast<unsigned __int128>(p1) + h0 + v0;
        const unsigned __int128 top = static_cast<unsigned __int128>(h1) + v1 + static_cast<limb>(mid >> 64);
        if ((top >> 64) == 0) {
            return r;
        }
        --r;
    }
}

// A digit estimate and what it leaves of the three limbs it was formed from.
struct DigitEstimate {
    limb q;      // floor((u2:u1:u0) / (v1:v0))
    limb r1, r0; // (u2:u1:u0) - q * (v1:v0), below (v1:v0)
};

// The digit of (u2:u1:u0) / (v1:v0) for (u2:u1) < (v1:v0); reciprocal from ReciprocalOf.
inline DigitEstimate EstimateDigit(limb u2, limb u1, limb u0, limb v1, limb v0, limb reciprocal) {
    using namespace digit_estimate;
    limb q, q0;
    Mul(u2, reciprocal, q, q0);
    Add2(q, q0, u2, u1);
    limb r1 = u1 - v1 * q;
    limb r0 = u0;
    Sub2(r1, r0, v1, v0);
    limb t1, t0;
    Mul(v0, q, t1, t0);
    Sub2(r1, r0, t1, t0);
    ++q;
    // Taken about as often as not, so formed without a branch (a borrow spread to a whole limb).
    const limb mask = limb{0} - static_cast<limb>(r1 >= q0);
    q += mask;
    Add2(r1, r0, mask & v1, mask & v0);
    if (r1 >= v1 && (r1 > v1 || r0 >= v0)) {
        ++q;
        Sub2(r1, r0, v1, v0);
    }
    return {q, r1, r0};
}
