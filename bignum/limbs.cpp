// Limb primitives over the row loops of the active row form (row_forms.h), so that one loop serves
// the products, the square and the division step; edges use unsigned __int128.
#include "bignum/limbs.h"

#include "bignum/limbs_row.h"
#include "bignum/row_forms.h"

namespace {

// Adds c at r[0], carrying on while a limb wraps to zero, but never at or past end.
void PropagateCarry(limb* r, const limb* end, limb c) {
    for (; c != 0 && r < end; ++r) {
        *r += c;
        c = (*r < c) ? 1 : 0;
    }
}

// Adds the two-limb value (hi:lo) at r[0..1], then carries on up to end.
void AddTwoLimbs(limb* r, const limb* end, limb lo, limb hi) {
    const unsigned __int128 low = static_cast<unsigned __int128>(r[0]) + lo;
    r[0] = static_cast<limb>(low);
    const unsigned __int128 high = static_cast<unsigned __int128>(r[1]) + hi + static_cast<limb>(low >> 64);
    r[1] = static_cast<limb>(high);
    PropagateCarry(r + 2, end, static_cast<limb>(high >> 64));
}

} // namespace

void LimbsMul(limb* r, const limb* a, uint64_t an, const limb* b, uint64_t bn) {
    const auto addMul = ActiveRowForm().addMul;
    const limb* const end = r + an + bn;
    for (uint64_t i = 0; i < an; ++i) {
        const limb carry = addMul(r + i, b, bn, a[i]);
        PropagateCarry(r + i + bn, end, carry);
    }
}

void LimbsMulWord(limb* r, const limb* a, uint64_t n, limb w) {
    const limb carry = ActiveRowForm().addMul(r, a, n, w);
    r[n] += carry; // fits by contract: nothing above r[n] may be touched
}

// Row k adds a[k] times the doubled prefix 2*(a[0..k)) at r[k], then a[k]*a[k] plus the bit that
// doubling pushed out of the prefix at r[2k]. Each cross product is formed once, about n*n/2 in all.
// The limbs of 2a are the same for every row: up to kDoubledOnStack limbs they are formed once in a
// stack buffer (no allocation); longer operands double them on the fly in each row.
void LimbsSqr(limb* r, const limb* a, uint64_t n) {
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
        limb topBit = 0;
        if (k != 0) {
            carry = precomputed ? addMul(r + k, doubled, k, ak) : AddMulRowDoubled(r + k, a, k, ak);
            topBit = a[k - 1] >> 63;
        }
        // ak*ak + ak*topBit + carry <= 2^128 - 1, so the pair below cannot overflow.
        const unsigned __int128 p = static_cast<unsigned __int128>(ak) * ak + (topBit != 0 ? ak : 0) + carry;
        AddTwoLimbs(r + 2 * k, end, static_cast<limb>(p), static_cast<limb>(p >> 64));
    }
}

void WordDivRem(limb hi, limb lo, limb d, limb* quotient, limb* remainder) {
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
    for (uint64_t i = 0; i < n; ++i) {
        r[i] = ~r[i];
    }
}

void LimbsAddBackComplemented(limb* c, const limb* a, uint64_t n) {
    limb borrow = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const unsigned __int128 d = static_cast<unsigned __int128>(c[i]) - a[i] - borrow;
        c[i] = static_cast<limb>(d);
        borrow = static_cast<limb>(d >> 64) & 1;
    }
    c[n] -= borrow;
}
