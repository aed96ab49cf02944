// Edge cases of the limb primitives: carries that run through whole arrays, the all-ones operands
// that make every partial sum wrap, and the extremes of the word division.
#include <gtest/gtest.h>

#include "bignum/limbs.h"
#include "row_form_fixture.h"
#include "test_numbers.h"

namespace {

constexpr limb kSentinel = 0x5A5A5A5A5A5A5A5Aull;

// Destination of `length` limbs preset to `initial`, with one sentinel limb on each side.
struct Guarded {
    explicit Guarded(size_t length, const Limbs& initial = {}) : storage(length + 2, 0) {
        storage.front() = kSentinel;
        storage.back() = kSentinel;
        std::copy(initial.begin(), initial.end(), storage.begin() + 1);
    }
    limb* r() { return storage.data() + 1; }
    Limbs Value() const { return Limbs(storage.begin() + 1, storage.end() - 1); }
    bool SentinelsIntact() const { return storage.front() == kSentinel && storage.back() == kSentinel; }
    Limbs storage;
};

// The products run in each row-loop form.
class LimbsMulEdges : public RowFormTest {};
class LimbsSqrEdges : public RowFormTest {};
class LimbsMulWordEdges : public RowFormTest {};

TEST_P(LimbsMulEdges, AllOnesWordsGiveOneAndTwoBelowTop) {
    const limb a = kAllOnes;
    Guarded out(2);
    LimbsMul(out.r(), &a, 1, &a, 1);
    EXPECT_EQ(out.Value(), (Limbs{1, kAllOnes - 1}));
    EXPECT_TRUE(out.SentinelsIntact());
}

// (2^(64n) - 1)^2 = 2^(128n) - 2^(64n+1) + 1: carries cross the whole destination and stop at its end.
TEST_P(LimbsMulEdges, AllOnesArraysCarryThroughWholeDestination) {
    for (const size_t n : {2u, 3u, 128u}) {
        const Limbs a(n, kAllOnes);
        Guarded out(2 * n);
        LimbsMul(out.r(), a.data(), n, a.data(), n);
        Limbs expected(2 * n, kAllOnes);
        expected[0] = 1;
        std::fill(expected.begin() + 1, expected.begin() + static_cast<ptrdiff_t>(n), limb{0});
        expected[n] = kAllOnes - 1;
        EXPECT_EQ(out.Value(), expected) << n;
        EXPECT_TRUE(out.SentinelsIntact()) << n;
    }
}

TEST_P(LimbsMulEdges, AccumulatesIntoDestination) {
    // 1*1 added to (2^64 - 1) in limb 0 carries into limb 1; unequal lengths in both orders.
    const limb one = 1;
    const Limbs two = {2, 3};
    Guarded out(3, {kAllOnes, 0, 0});
    LimbsMul(out.r(), &one, 1, two.data(), 2);
    EXPECT_EQ(out.Value(), (Limbs{1, 4, 0}));
    LimbsMul(out.r(), two.data(), 2, &one, 1);
    EXPECT_EQ(out.Value(), (Limbs{3, 7, 0}));
    EXPECT_TRUE(out.SentinelsIntact());
}

TEST_P(LimbsSqrEdges, AgreesWithMulOverAllLimbs) {
    NumberSource source(11);
    std::vector<Limbs> operands = {{kAllOnes}, {0}, {kTopBit}, {kTopBit, kTopBit}, Limbs(128, kAllOnes)};
    for (size_t n = 1; n <= 40; ++n) {
        operands.push_back(source.Number(n));
    }
    for (const Limbs& a : operands) {
        const size_t n = a.size();
        Guarded squared(2 * n);
        Guarded product(2 * n);
        LimbsSqr(squared.r(), a.data(), n);
        LimbsMul(product.r(), a.data(), n, a.data(), n);
        EXPECT_EQ(squared.Value(), product.Value()) << n;
        EXPECT_TRUE(squared.SentinelsIntact()) << n;
    }
}

// The square adds onto what the destination holds. (2^(64n) - 1)^2 plus 2^(64n+1) - 2 is exactly
// 2^(128n) - 1, so carries must run through every limb and none may leave; random sums that fit
// must match the product of the operand by itself added onto the same limbs.
TEST_P(LimbsSqrEdges, AccumulatesLikeMul) {
    NumberSource source(13);
    std::vector<std::pair<Limbs, Limbs>> cases; // operand, destination before
    for (const size_t n : {1u, 2u, 5u, 128u}) {
        Limbs before(2 * n, 0);
        before[0] = kAllOnes - 1;
        std::fill(before.begin() + 1, before.begin() + static_cast<std::ptrdiff_t>(n), kAllOnes);
        before[n] = 1;
        Guarded squared(2 * n, before);
        const Limbs a(n, kAllOnes);
        LimbsSqr(squared.r(), a.data(), n);
        EXPECT_EQ(squared.Value(), Limbs(2 * n, kAllOnes)) << n;
        EXPECT_TRUE(squared.SentinelsIntact()) << n;
    }
    for (const size_t n : {1u, 3u, 8u, 33u, 128u}) {
        Limbs a = source.Number(n);
        a[n - 1] >>= 1; // a*a and the destination then fit in 2n limbs together
        Limbs before = source.Number(2 * n);
        before[2 * n - 1] >>= 2;
        cases.emplace_back(a, before);
    }
    for (const auto& [a, before] : cases) {
        const size_t n = a.size();
        Guarded squared(2 * n, before);
        Guarded product(2 * n, before);
        LimbsSqr(squared.r(), a.data(), n);
        LimbsMul(product.r(), a.data(), n, a.data(), n);
        EXPECT_EQ(squared.Value(), product.Value()) << n;
        EXPECT_TRUE(squared.SentinelsIntact()) << n;
    }
}

TEST_P(LimbsMulWordEdges, ZeroWordLeavesDestinationUnchanged) {
    const Limbs a = {kAllOnes, 7, kTopBit};
    const Limbs before = {9, kAllOnes, 0, 5};
    Guarded out(4, before);
    LimbsMulWord(out.r(), a.data(), 3, 0);
    EXPECT_EQ(out.Value(), before);
    EXPECT_TRUE(out.SentinelsIntact());
}

// (2^(64n) - 1)(2^64 - 1) = limbs 1, (n-1) x all-ones, 2^64 - 2: exactly n+1 limbs.
TEST_P(LimbsMulWordEdges, AllOnesFillsOneExtraLimb) {
    for (const size_t n : {1u, 2u, 128u}) {
        const Limbs a(n, kAllOnes);
        Guarded out(n + 1);
        LimbsMulWord(out.r(), a.data(), n, kAllOnes);
        Limbs expected(n + 1, kAllOnes);
        expected[0] = 1;
        expected[n] = kAllOnes - 1;
        EXPECT_EQ(out.Value(), expected) << n;
        EXPECT_TRUE(out.SentinelsIntact()) << n;
    }
}

TARNWICK_FOR_EACH_ROW_FORM(LimbsMulEdges);
TARNWICK_FOR_EACH_ROW_FORM(LimbsSqrEdges);
TARNWICK_FOR_EACH_ROW_FORM(LimbsMulWordEdges);

struct WordDivCase {
    limb hi, lo, d, quotient, remainder;
};

TEST(WordDivRem, Table) {
    const WordDivCase cases[] = {
        {0, 100, 7, 14, 2},
        {0, kAllOnes, 1, kAllOnes, 0},
        {0, 5, kAllOnes, 0, 5},
        {6, kAllOnes, 7, kAllOnes, 6}, // hi = d - 1, lo all ones
        {kAllOnes - 1, kAllOnes, kAllOnes, kAllOnes, kAllOnes - 1},
        {1, 0, 2, kTopBit, 0},
        {kTopBit - 1, 0, kTopBit, kAllOnes - 1, 0},
    };
    for (const WordDivCase& c : cases) {
        limb q = 0;
        limb r = 0;
        WordDivRem(c.hi, c.lo, c.d, &q, &r);
        EXPECT_EQ(q, c.quotient) << c.hi << ":" << c.lo << "/" << c.d;
        EXPECT_EQ(r, c.remainder) << c.hi << ":" << c.lo << "/" << c.d;
        limb qOnly = 0;
        WordDiv(c.hi, c.lo, c.d, &qOnly);
        EXPECT_EQ(qOnly, c.quotient);
    }
}

} // namespace
