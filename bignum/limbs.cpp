// Limb primitives over the row loops of the active row form (row_forms.h), so that one loop serves
// the products, the square and the division step; edges use unsigned __int128.
#include "bignum/limbs.h"

#include "bignum/limbs_row.h"
#include "bignum/row_forms.h"
#include "contract/expects.h"

namespace {

// True when a[0..an) and b[0..bn) share no limb. Compared as addresses: the arrays are unrelated.
[[maybe_unused]] bool Disjoint(const limb* a, uint64_t an, const limb* b, uint64_t bn) {
    const uintptr_t aStart = reinterpret_cast<uintptr_t>(a);
    const uintptr_t bStart = reinterpret_cast<uintptr_t>(b);
    return aStart + sizeof(limb) * an <= bStart || bStart + sizeof(limb) * bn <= aStart;
}

// Adds c at r[0], carrying on while a limb wraps to zero, but never at or past end.
void PropagateCarry(limb* r, const limb* end, limb c) {
    for (; c != 0 && r < end; ++r) {
        *r += c;
        c = (*r < c) ? 1 : 0;
    }
}

// Adds (hi:lo) at r[0..1], then carries on up to end. Plain limb arithmetic: a 128-bit sum here
// costs the compiler stack round trips.
void AddTwoLimbs(limb* r, const limb* end, limb lo, limb hi) {
    const limb s0 = r[0] + lo;
    const limb c0 = s0 < lo ? 1 : 0;
    const limb s1 = r[1] + hi;
    const limb s2 = s1 + c0;
    const limb c1 = (s1 < hi ? 1 : 0) | (s2 < c0 ? 1 : 0);
    r[0] = s0;
    r[1] = s2;
    PropagateCarry(r + 2, end, c1);
}

} // namespace

void LimbsMul(limb* r, const limb* a, uint64_t an, const limb* b, uint64_t bn) {
    TARNWICK_EXPECTS(an >= 1 && bn >= 1);
    TARNWICK_EXPECTS(Disjoint(r, an + bn, a, an) && Disjoint(r, an + bn, b, bn));
    const auto addMul = ActiveRowForm().addMul;
    const limb* const end = r + an + bn;
    for (uint64_t i = 0; i < an; ++i) {
        const limb carry = addMul(r + i, b, bn, a[i]);
        PropagateCarry(r + i + bn, end, carry);
    }
}

void LimbsMulWord(limb* r, const limb* a, uint64_t n, limb w) {
    TARNWICK_EXPECTS(n >= 1 && Disjoint(r, n + 1, a, n));
    const limb carry = ActiveRowForm().addMul(r, a, n, w);
    r[n] += carry; // fits by contract: nothing above r[n] may be touched
}

// Row k adds a[k] times the doubled prefix 2*(a[0..k)) at r[k], then a[k]*a[k] plus the bit that
// doubling pushed out of the prefix at r[2k]. Each cross product is formed once, about n*n/2 in all.
// The limbs of 2a are the same for every row: up to kDoubledOnStack limbs they are formed once in a
// stack buffer (no allocation); longer operands double them on the fly in each row.
void LimbsSqr(limb* r, const limb* a, uint64_t n) {
    TARNWICK_EXPECTS(n >= 1 && Disjoint(r, 2 * n, a, n));
    constexpr uint64_t kDoubledOnStack = 256;
    limb doubled[kDoubledOnStack];
    const bool precomputed = n <= kDoubledOnStack;
    if (precomputed) {
        for (uint64_t i = 0; i < n; ++i) {
            doubled[i] = limbs_row::DoubledLimb(a, i);
        }
    }
    const auto addMul = ActiveRowForm().addMul;
    const limb* const end = r + 2 * n;
    for (uint64_t k = 0; k < n; ++k) {
        const limb ak = a[k];
        limb carry = 0;
        limb pushedOut = 0; // ak times the bit that doubling pushed out of the prefix
        if (k != 0) {
            carry = precomputed ? addMul(r + k, doubled, k, ak) : AddMulRowDoubled(r + k, a, k, ak);
            pushedOut = ak & (limb{0} - (a[k - 1] >> 63));
        }
        // ak*ak + pushedOut + carry <= 2^128 - 1, so the high limb below cannot overflow.
        const unsigned __int128 square = static_cast<unsigned __int128>(ak) * ak;
        limb lo = static_cast<limb>(square);
        limb hi = static_cast<limb>(square >> 64);
        lo += pushedOut;
        hi += lo < pushedOut ? 1 : 0;
        lo += carry;
        hi += lo < carry ? 1 : 0;
        AddTwoLimbs(r + 2 * k, end, lo, hi);
    }
}

void WordDivRem(limb hi, limb lo, limb d, limb* quotient, limb* remainder) {
    TARNWICK_EXPECTS(hi < d); // else the quotient does not fit one limb (and d = 0 is refused with it)
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    limb q = 0;
    limb rem = 0;
    __asm__("divq %4" : "=a"(q), "=d"(rem) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    *quotient = q;
    *remainder = rem;
#else
    const unsigned __int128 n = (static_cast<unsigned __int128>(hi) << 64) | lo;
    *quotient = static_cast<limb>(n / d);
    *remainder = static_cast<limb>(n % d);
#endif
}

void WordDiv(limb hi, limb lo, limb d, limb* quotient) {
    limb remainder = 0;
    WordDivRem(hi, lo, d, quotient, &remainder);
}

void LimbsComplement(limb* r, uint64_t n) {
    TARNWICK_EXPECTS(n >= 1);
    for (uint64_t i = 0; i < n; ++i) {
        r[i] = ~r[i];
    }
}

void LimbsAddBackComplemented(limb* c, const limb* a, uint64_t n) {
    TARNWICK_EXPECTS(n >= 1 && Disjoint(c, n + 1, a, n));
    limb borrow = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const unsigned __int128 d = static_cast<unsigned __int128>(c[i]) - a[i] - borrow;
        c[i] = static_cast<limb>(d);
        borrow = static_cast<limb>(d >> 64) & 1;
    }
    c[n] -= borrow;
}
