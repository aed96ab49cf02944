// Random checks that need only the library itself, so they run on every build (also under Wine):
// q*d + r = x with r < d, and squaring agrees with multiplying by a copy.
#include <gtest/gtest.h>

#include "bignum/bignum.h"
#include "row_form_fixture.h"
#include "test_numbers.h"

namespace {

int CompareTrimmed(CBigNum a, CBigNum b) {
    a.Trim();
    b.Trim();
    if (a.Size() != b.Size()) {
        return a.Size() < b.Size() ? -1 : 1;
    }
    for (int32_t i = a.Size() - 1; i >= 0; --i) {
        if (a.Limbs()[i] != b.Limbs()[i]) {
            return a.Limbs()[i] < b.Limbs()[i] ? -1 : 1;
        }
    }
    return 0;
}

class SelfConsistency : public RowFormTest {};

TEST_P(SelfConsistency, DivisionRebuildsDividend) {
    NumberSource source(2024);
    for (int i = 0; i < 600; ++i) {
        CBigNum x;
        CBigNum d;
        SetLimbs(x, source.Number(source.Length(260), source.LeadingZeros()));
        SetLimbs(d, source.NonZero(source.Length(140), source.LeadingZeros()));
        CBigNum q;
        CBigNum r;
        DivMod(x, d, q, r);
        ASSERT_LT(CompareTrimmed(r, d), 0) << i;
        CBigNum rebuilt(x);
        rebuilt.Sub(r);
        q.Mul(d);
        ASSERT_EQ(CompareTrimmed(q, rebuilt), 0) << i;
    }
}

TEST_P(SelfConsistency, SquareMatchesMul) {
    NumberSource source(77);
    for (int i = 0; i < 300; ++i) {
        CBigNum a;
        SetLimbs(a, source.Number(source.Length(260), source.LeadingZeros()));
        CBigNum product(a);
        product.Mul(a);
        a.Square();
        ASSERT_EQ(GetLimbs(a), GetLimbs(product)) << i;
    }
}

TARNWICK_FOR_EACH_ROW_FORM(SelfConsistency);

} // namespace
