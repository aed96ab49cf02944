// Long division of CBigNum values: Knuth, TAOCP vol. 2, 4.3.1, algorithm D, in base 2^64.
#include <algorithm>
#include <bit>

#include "bignum/bignum.h"
#include "bignum/digit_estimate.h"
#include "bignum/row_forms.h"

namespace {

int32_t SignificantLimbs(const CBigNum& n) {
    int32_t length = n.size;
    while (length > 1 && n.limbs[length - 1] == 0) {
        --length;
    }
    return length;
}

// -1, 0 or 1 as a < b, a = b or a > b, by value.
int CompareValues(const CBigNum& a, const CBigNum& b) {
    const int32_t an = SignificantLimbs(a);
    const int32_t bn = SignificantLimbs(b);
    if (an != bn) {
        return an < bn ? -1 : 1;
    }
    for (int32_t i = an - 1; i >= 0; --i) {
        if (a.limbs[i] != b.limbs[i]) {
            return a.limbs[i] < b.limbs[i] ? -1 : 1;
        }
    }
    return 0;
}

void SetZeroLimbs(CBigNum& n, int32_t count) {
    n.size = 0;
    n.Resize(count);
    std::fill_n(n.limbs, count, limb{0});
}

// Division by one limb: each partial remainder is below delta, so every WordDivRem is in range.
void DivideBySingleLimb(CBigNum& q, CBigNum& r, limb delta) {
    const int32_t n = r.size;
    SetZeroLimbs(q, n);
    WordDivRem(0, r.limbs[n - 1], delta, &q.limbs[n - 1], &r.limbs[n - 1]);
    for (int32_t i = n - 2; i >= 0; --i) {
        WordDivRem(r.limbs[i + 1], r.limbs[i], delta, &q.limbs[i], &r.limbs[i]);
        r.limbs[i + 1] = 0;
    }
    q.Trim();
    r.Trim();
}

} // namespace

void DivMod(const CBigNum& x, const CBigNum& d, CBigNum& q, CBigNum& r) {
    q.SetWord(0);
    r.Assign(x);
    CBigNum t(d);

    const int order = CompareValues(r, t);
    if (order < 0) {
        return;
    }
    if (order == 0) {
        r.SetWord(0);
        q.SetWord(1);
        return;
    }

    const int32_t tLength = SignificantLimbs(t);
    const int32_t bits = 64 * (tLength - 1) + std::bit_width(t.limbs[tLength - 1]);
    if (bits <= 64) {
        DivideBySingleLimb(q, r, t.limbs[0]);
        return;
    }

    // D1: normalise so that the divisor's top limb has its top bit set.
    const uint32_t s = static_cast<uint32_t>((64 - bits % 64) % 64);
    if (s != 0) {
        r.ShiftLeft(s);
        t.ShiftLeft(s);
    }
    r.Trim();
    t.Trim();
    const int32_t n = t.size;
    const limb* const v = t.limbs;
    const limb vTop = v[n - 1];
    const limb vNext = v[n - 2];
    const limb reciprocal = ReciprocalOf(vTop, vNext);

    // Room for the first window: its top limb must not exceed the divisor's.
    if (vTop <= r.limbs[r.size - 1]) {
        r.Resize(r.size + 1);
        r.limbs[r.size - 1] = 0;
    }
    if (r.size == n) {
        r.Resize(r.size + 1);
        r.limbs[r.size - 1] = 0;
    }
    const int32_t jMax = r.size - n - 1;
    SetZeroLimbs(q, jMax + 1);

    // From here to D8 the remainder is held as its ones' complement c = ~u: subtracting qhat * v
    // from a window is then the addition of qhat * v, the products' own row loop, and a sum that
    // wraps past the window's top limb is a negative window (c + p < 2^(64(n+1)) exactly when
    // p <= u). The loop is fetched once for all windows.
    LimbsComplement(r.limbs, static_cast<uint64_t>(r.size));
    const auto addMul = ActiveRowForm().addMul;
    for (int32_t j = jMax; j >= 0; --j) {
        limb* const c = r.limbs + j;
        const limb u2 = ~c[n];
        const limb u1 = ~c[n - 1];
        // D3: the estimate refined against the divisor's top two limbs. The window's top two limbs
        // never exceed them; when equal, the digit is capped at 2^64 - 1.
        limb qhat = ~limb{0};
        if (u2 != vTop || u1 < vNext) {
            qhat = EstimateDigit(u2, u1, ~c[n - 2], vTop, vNext, reciprocal);
        }
        // D4-D6: subtract qhat * v from the window; a negative window means qhat was one too
        // large, so one divisor is added back.
        const limb carry = addMul(c, v, static_cast<uint64_t>(n), qhat);
        c[n] += carry;
        if (c[n] < carry) {
            LimbsAddBackComplemented(c, v, static_cast<uint64_t>(n));
            --qhat;
        }
        q.limbs[j] = qhat;
    }
    LimbsComplement(r.limbs, static_cast<uint64_t>(r.size));

    // D8: unnormalise the remainder.
    if (s != 0) {
        r.ShiftRight(s);
    }
    q.Trim();
    r.Trim();
}
