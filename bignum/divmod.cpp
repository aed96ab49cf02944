// Long division of CBigNum values: Knuth, TAOCP vol. 2, 4.3.1, algorithm D, in base 2^64.
#include <algorithm>
#include <bit>
#include <memory>

#include "bignum/bignum.h"
#include "bignum/digit_estimate.h"
#include "bignum/row_forms.h"
#include "contract/expects.h"

namespace {

int32_t SignificantLimbs(const CBigNum& n) {
    int32_t length = n.Size();
    while (length > 1 && n.Limbs()[length - 1] == 0) {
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
        if (a.Limbs()[i] != b.Limbs()[i]) {
            return a.Limbs()[i] < b.Limbs()[i] ? -1 : 1;
        }
    }
    return 0;
}

// Division by one limb: each partial remainder is below delta, so every WordDivRem is in range.
void DivideBySingleLimb(CBigNum& q, CBigNum& r, limb delta) {
    const int32_t n = r.Size();
    q.Resize(0); // every digit is written below
    q.Resize(n);
    WordDivRem(0, r.Limbs()[n - 1], delta, &q.Limbs()[n - 1], &r.Limbs()[n - 1]);
    for (int32_t i = n - 2; i >= 0; --i) {
        WordDivRem(r.Limbs()[i + 1], r.Limbs()[i], delta, &q.Limbs()[i], &r.Limbs()[i]);
        r.Limbs()[i + 1] = 0;
    }
    q.Trim();
    r.Trim();
}

// The divisor of a long division (at least two significant limbs) shifted left until its top limb
// has its top bit set: step D1. A divisor already in that form is used where it lies, any other is
// shifted in a copy.
class NormalisedDivisor {
  public:
    NormalisedDivisor(const CBigNum& d, int32_t length)
        : shift(static_cast<uint32_t>(std::countl_zero(d.Limbs()[length - 1]))), n(length), v(d.Limbs()) {
        if (shift != 0) {
            shifted_ = std::make_unique<CBigNum>(d);
            shifted_->ShiftLeft(shift);
            v = shifted_->Limbs();
        }
    }

    const uint32_t shift;
    const int32_t n;
    const limb* v;

  private:
    std::unique_ptr<CBigNum> shifted_;
};

// Steps D1 to D8 for a dividend r above the divisor d, whose significant limbs number
// dLength >= 2: r becomes the trimmed remainder and q the trimmed quotient.
void DivideLong(CBigNum& q, CBigNum& r, const CBigNum& d, int32_t dLength) {
    const NormalisedDivisor divisor(d, dLength);
    if (divisor.shift != 0) {
        r.ShiftLeft(divisor.shift);
    } else {
        r.Trim();
    }
    const int32_t n = divisor.n;
    const limb* const v = divisor.v;
    const limb vTop = v[n - 1];
    const limb vNext = v[n - 2];
    const limb reciprocal = ReciprocalOf(vTop, vNext);

    // Room for the first window: its top limb must not exceed the divisor's.
    if (vTop <= r.Limbs()[r.Size() - 1]) {
        r.Resize(r.Size() + 1);
        r.Limbs()[r.Size() - 1] = 0;
    }
    if (r.Size() == n) {
        r.Resize(r.Size() + 1);
        r.Limbs()[r.Size() - 1] = 0;
    }
    const int32_t jMax = r.Size() - n - 1;
    q.Resize(0); // every digit is written below
    q.Resize(jMax + 1);

    // From here to D8 the remainder is held as its ones' complement c = ~u: subtracting qhat * v
    // from a window is then the addition of qhat * v, the products' own row loop, and a sum that
    // wraps past the window's top is a negative window. The loop is fetched once for all windows.
    LimbsComplement(r.Limbs(), static_cast<uint64_t>(r.Size()));
    const auto addMul = ActiveRowForm().addMul;
    const auto low = static_cast<uint64_t>(n - 2);
    // The window's top two limbs (u2:u1) travel in registers from one window to the next.
    limb u2 = ~r.Limbs()[jMax + n];
    limb u1 = ~r.Limbs()[jMax + n - 1];
    for (int32_t j = jMax; j >= 0; --j) {
        limb* const c = r.Limbs() + j;
        limb qhat = ~limb{0};
        // D3: (u2:u1) never exceeds the divisor's top two limbs (vTop:vNext). Below them, the
        // estimate refined against both is exact for the window's top three limbs and leaves their
        // remainder (r1:r0), so the row only needs the divisor's other n - 2 limbs; it leaves a
        // carry of at most qhat, the borrow that the lower limbs take from (r1:r0).
        if (u2 != vTop || u1 < vNext) {
            const DigitEstimate estimate = EstimateDigit(u2, u1, ~c[n - 2], vTop, vNext, reciprocal);
            qhat = estimate.q;
            const limb borrow = low == 0 ? 0 : addMul(c, v, low, qhat);
            const limb top0 = estimate.r0 - borrow;
            const limb borrowOut = estimate.r0 < borrow ? 1 : 0;
            const limb top1 = estimate.r1 - borrowOut;
            c[n - 2] = ~top0;
            c[n - 1] = ~top1;
            u2 = top1;
            u1 = top0;
            if (estimate.r1 < borrowOut) {
                // D6: the window went negative, so qhat was one too large: add one divisor back
                // (the window's top limb, all ones in u, is 0 in c).
                c[n] = 0;
                LimbsAddBackComplemented(c, v, static_cast<uint64_t>(n));
                --qhat;
                u2 = ~c[n - 1];
                u1 = ~c[n - 2];
            }
        } else {
            // (u2:u1) equals (vTop:vNext): the digit is capped at 2^64 - 1 and the whole window
            // takes part in the row.
            const limb carry = addMul(c, v, static_cast<uint64_t>(n), qhat);
            c[n] += carry;
            if (c[n] < carry) {
                LimbsAddBackComplemented(c, v, static_cast<uint64_t>(n));
                --qhat;
            }
            u2 = ~c[n - 1];
            u1 = ~c[n - 2];
        }
        q.Limbs()[j] = qhat;
    }
    // The remainder is below the divisor: of its complement only the low n limbs are not all ones.
    LimbsComplement(r.Limbs(), static_cast<uint64_t>(n));
    r.Resize(n);

    // D8: unnormalise the remainder.
    if (divisor.shift != 0) {
        r.ShiftRight(divisor.shift);
    } else {
        r.Trim();
    }
    q.Trim();
}

// q = r / d, and r becomes r mod d: the division in the dividend's own storage.
void DivideInPlace(CBigNum& r, const CBigNum& d, CBigNum& q) {
    TARNWICK_EXPECTS(r.Size() >= 1 && d.Size() >= 1);
    TARNWICK_EXPECTS(SignificantLimbs(d) > 1 || d.Limbs()[0] != 0); // a non-zero divisor
    q.SetWord(0);
    const int order = CompareValues(r, d);
    if (order < 0) {
        return;
    }
    if (order == 0) {
        r.SetWord(0);
        q.SetWord(1);
        return;
    }
    const int32_t dLength = SignificantLimbs(d);
    if (dLength == 1) {
        DivideBySingleLimb(q, r, d.Limbs()[0]);
    } else {
        DivideLong(q, r, d, dLength);
    }
}

} // namespace

void DivMod(const CBigNum& x, const CBigNum& d, CBigNum& q, CBigNum& r) {
    TARNWICK_EXPECTS(&q != &r && &q != &x && &q != &d && &r != &x && &r != &d);
    r.Assign(x);
    DivideInPlace(r, d, q);
}

// No copy of the dividend in and of the remainder out: the exponentiation reduces every step.
void CBigNum::Mod(const CBigNum& m) {
    CBigNum quotient;
    DivideInPlace(*this, m, quotient);
}
