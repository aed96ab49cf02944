// Every operation against GMP on random operands of 1 to 260 limbs, shaped to hit carries (runs of
// all-ones and zeros, powers of two) and carrying random leading zero limbs.
#include <gtest/gtest.h>

#include "bignum/digit_estimate.h"
#include "bignum/limbs.h"
#include "bignum/powmod.h"
#include "gmp_reference.h"
#include "row_form_fixture.h"

namespace {

// More than two storage blocks of 128 limbs, so operands can need a third block and products can
// reach 520 limbs.
constexpr size_t kMostLimbs = 260;

// Every test runs in each row-loop form.
class GmpDifferential : public RowFormTest {
  protected:
    Limbs Operand() { return source.Number(source.Length(kMostLimbs), source.LeadingZeros()); }
    // The fixture is built anew for every test and row form, so each run constructs its source
    // with the same argument.
    NumberSource source{0x7A2};
};

// The accumulating primitives add into a destination that already holds a value small enough
// (below 2^(64*min(an, bn))) for the sum to fit.
TEST_P(GmpDifferential, LimbPrimitivesAccumulate) {
    for (int i = 0; i < 1500; ++i) {
        const Limbs a = source.Number(source.Length(kMostLimbs));
        const Limbs b = source.Number(source.Length(kMostLimbs));
        // With B = 2^64 the largest product is (B^an - 1) * (B^bn - 1), which leaves room for any
        // value below B^min(an, bn). For one limb each, (B - 1)^2 + (B - 1) = B^2 - B still fits
        // in two limbs.
        const size_t room = std::min(a.size(), b.size());
        Limbs initial(a.size() + b.size(), 0);
        const Limbs low = source.Number(room);
        std::copy(low.begin(), low.end(), initial.begin());

        Limbs product = initial;
        LimbsMul(product.data(), a.data(), a.size(), b.data(), b.size());
        Mpz expected;
        // The temporary Mpz objects live until the end of the full expression, so the pointers
        // from get() stay valid during the call.
        mpz_mul(expected.get(), Mpz(a).get(), Mpz(b).get());
        mpz_add(expected.get(), expected.get(), Mpz(initial).get());
        ASSERT_EQ(Mpz(product), expected) << i;

        Limbs square(2 * a.size(), 0);
        std::copy(low.begin(), low.end(), square.begin());
        // The expected value must be formed before LimbsSqr runs, because square holds the initial
        // value only until then.
        Mpz expectedSquare;
        mpz_mul(expectedSquare.get(), Mpz(a).get(), Mpz(a).get());
        mpz_add(expectedSquare.get(), expectedSquare.get(), Mpz(square).get());
        LimbsSqr(square.data(), a.data(), a.size());
        ASSERT_EQ(Mpz(square), expectedSquare) << i;

        const limb w = source.Word();
        Limbs scaled(a.size() + 1, 0);
        // One limb is all that fits here for certain: (B^n - 1) * (B - 1) + (B - 1) = B^n * (B -
        // 1), which stays below B^(n + 1).
        scaled[0] = low[0];
        Mpz expectedScaled;
        mpz_mul(expectedScaled.get(), Mpz(a).get(), Mpz(Limbs{w}).get());
        mpz_add(expectedScaled.get(), expectedScaled.get(), Mpz(scaled).get());
        LimbsMulWord(scaled.data(), a.data(), a.size(), w);
        ASSERT_EQ(Mpz(scaled), expectedScaled) << i;
    }
}

// The per-division reciprocal and the digit estimate that replace a divide per quotient digit.
TEST_P(GmpDifferential, DigitEstimate) {
    const Mpz two192(Limbs{0, 0, 0, 1});
    for (int i = 0; i < 20000; ++i) {
        // The top bit puts v between 2^127 and 2^128, so floor((2^192 - 1) / v) lies from 2^64 up
        // to 2^65 - 1. Its upper limb is therefore 1, and ReciprocalOf returns just the lower one.
        // For v = 2^127 the quotient is 2^65 - 1 and the reciprocal all-ones.
        const limb v1 = source.Word() | kTopBit;
        const limb v0 = source.Word();
        const Mpz v(Limbs{v0, v1});
        Mpz expected;
        mpz_sub_ui(expected.get(), two192.get(), 1);
        mpz_fdiv_q(expected.get(), expected.get(), v.get());
        const limb reciprocal = ReciprocalOf(v1, v0);
        ASSERT_EQ(Mpz(Limbs{reciprocal, 1}), expected) << i;

        // Dividends with (u2:u1) below (v1:v0), half of them with u2 = v1, right at the edge.
        limb u2 = source.Below(2) == 0 ? v1 : source.Below(v1);
        limb u1 = source.Word();
        // The quotient fits in one limb only while (u2:u1) is below (v1:v0). With equal top limbs
        // u1 is pulled down to v0 - 1, but when v0 is 0 no u1 is small enough, so u2 drops by one
        // instead.
        if (u2 == v1 && u1 >= v0) {
            if (v0 == 0) {
                u2 = v1 - 1;
                u1 = kAllOnes;
            } else {
                u1 = v0 - 1;
            }
        }
        const limb u0 = source.Word();
        Mpz expectedRemainder;
        mpz_fdiv_qr(expected.get(), expectedRemainder.get(), Mpz(Limbs{u0, u1, u2}).get(), v.get());
        const DigitEstimate estimate = EstimateDigit(u2, u1, u0, v1, v0, reciprocal);
        // Quotient and remainder must both be exact for this three-by-two-limb division, not
        // merely close.
        ASSERT_EQ(Mpz(Limbs{estimate.q}), expected) << i;
        ASSERT_EQ(Mpz(Limbs{estimate.r0, estimate.r1}), expectedRemainder) << i;
    }
}

TEST_P(GmpDifferential, MulSquareSub) {
    for (int i = 0; i < 1500; ++i) {
        const Limbs a = Operand();
        const Limbs b = Operand();

        CBigNum product = Make(a);
        product.Mul(Make(b));
        Mpz expected;
        mpz_mul(expected.get(), Mpz(a).get(), Mpz(b).get());
        ASSERT_EQ(GetLimbs(product), expected.Trimmed()) << i;

        CBigNum square = Make(a);
        square.Square();
        mpz_mul(expected.get(), Mpz(a).get(), Mpz(a).get());
        ASSERT_EQ(GetLimbs(square), expected.Trimmed()) << i;

        // Sub needs a minuend that is not smaller, so the operands are ordered by value and not by
        // length, which leading zero limbs can distort. Equal values count as aLarger and give
        // zero.
        const bool aLarger = mpz_cmp(Mpz(a).get(), Mpz(b).get()) >= 0;
        CBigNum difference = Make(aLarger ? a : b);
        difference.Sub(Make(aLarger ? b : a));
        mpz_sub(expected.get(), Mpz(aLarger ? a : b).get(), Mpz(aLarger ? b : a).get());
        ASSERT_EQ(GetLimbs(difference), expected.Trimmed()) << i;
    }
}

TEST_P(GmpDifferential, Shifts) {
    for (int i = 0; i < 2000; ++i) {
        const Limbs a = Operand();
        // One branch gives multiples of 64, zero included, where no bits cross between limbs; the
        // other gives arbitrary counts, which can exceed a short operand and shift it out to zero.
        const uint32_t k =
            static_cast<uint32_t>(source.Below(4) == 0 ? 64 * source.Below(6) : source.Below(700));
        Mpz expected;

        CBigNum left = Make(a);
        left.ShiftLeft(k);
        mpz_mul_2exp(expected.get(), Mpz(a).get(), k);
        ASSERT_EQ(GetLimbs(left), expected.Trimmed()) << i << " << " << k;

        CBigNum right = Make(a);
        right.ShiftRight(k);
        mpz_fdiv_q_2exp(expected.get(), Mpz(a).get(), k);
        ASSERT_EQ(GetLimbs(right), expected.Trimmed()) << i << " >> " << k;
    }
}

TEST_P(GmpDifferential, DivModAndMod) {
    for (int i = 0; i < 3000; ++i) {
        const Limbs x = Operand();
        // Divisors of every length up to the dividend's, some near it in value.
        Limbs d =
            source.NonZero(source.Length(std::min<size_t>(x.size() + 1, kMostLimbs)), source.LeadingZeros());
        if (source.Below(8) == 0) {
            d = x;
            // This puts the divisor right beside the dividend. A nonzero low limb gives x or x -
            // 1; a low limb of 0 is raised to 1 first so that it cannot wrap, which gives x + 1 or
            // x.
            d[0] = std::max<limb>(d[0], 1) - source.Below(2);
            // A dividend of 0 or 1 can turn into a zero divisor here, which DivMod does not
            // accept, so 1 takes its place.
            if (Mpz(d).Trimmed() == Limbs{0}) {
                d = {1};
            }
        }
        const CBigNum xn = Make(x);
        const CBigNum dn = Make(d);
        CBigNum q;
        CBigNum r;
        DivMod(xn, dn, q, r);

        Mpz expectedQ;
        Mpz expectedR;
        mpz_fdiv_qr(expectedQ.get(), expectedR.get(), Mpz(x).get(), Mpz(d).get());
        ASSERT_EQ(GetLimbs(q), expectedQ.Trimmed()) << i;
        const bool below = mpz_cmp(Mpz(x).get(), Mpz(d).get()) < 0;
        // A dividend below the divisor comes back as it was given; everything else is trimmed.
        ASSERT_EQ(GetLimbs(r), below ? x : expectedR.Trimmed()) << i;

        CBigNum reduced = Make(x);
        reduced.Mod(dn);
        // Comparing limbs and not values makes Mod match DivMod in length too, including an
        // untrimmed small dividend.
        ASSERT_EQ(GetLimbs(reduced), GetLimbs(r)) << i;
    }
}

TEST_P(GmpDifferential, PowMod) {
    for (int i = 0; i < 300; ++i) {
        // The base can be longer than the modulus, so PowMod also gets bases that are not yet
        // reduced.
        const Limbs base = source.Number(source.Length(140), source.LeadingZeros());
        const Limbs exponent = source.Number(source.Length(2), source.LeadingZeros());
        const Limbs modulus = source.NonZero(source.Length(130), source.LeadingZeros());
        CBigNum result;
        result.PowMod(Make(base), Make(exponent), Make(modulus));

        Mpz expected;
        // The two differ for modulus 1, where mpz_powm gives 0 for a zero exponent while PowMod is
        // expected to return 1.
        if (mpz_sgn(Mpz(exponent).get()) == 0) {
            mpz_set_ui(expected.get(), 1); // no reduction at all for a zero exponent
        } else {
            mpz_powm(expected.get(), Mpz(base).get(), Mpz(exponent).get(), Mpz(modulus).get());
        }
        // Only the value is compared here, so leading zero limbs in the result make no difference,
        // unlike in the GetLimbs checks above.
        ASSERT_EQ(Mpz(result), expected) << i;
    }
}

TARNWICK_FOR_EACH_ROW_FORM(GmpDifferential);

} // namespace
