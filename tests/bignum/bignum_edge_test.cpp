// Edge cases of CBigNum: storage growth in blocks, which results are trimmed and which keep their
// length, shifts at limb boundaries, and the division steps that refine and correct an estimate.
#include <gtest/gtest.h>

#include <array>

#include "bignum/bignum.h"
#include "row_form_fixture.h"
#include "test_numbers.h"

namespace {

// The first block is there before any value is: 128 limbs of 64 bits, or 1024 bytes. Size 0 means
// no value at all, which differs from the number zero, held as one zero limb.
TEST(CBigNumStorage, NewNumberHasOneBlockAndNoValue) {
    const CBigNum n;
    EXPECT_EQ(n.Size(), 0);
    EXPECT_EQ(n.Capacity(), 128);
}

// Capacity is rounded up to whole blocks of 128 limbs, so 200 limbs need 256. A copy keeps the
// source's length, leading zero limb included, because neither copying nor Assign trims.
TEST(CBigNumStorage, CopyAndAssignKeepLengthAndGrowInBlocks) {
    Limbs wide(200, 3);
    wide[199] = 0; // a leading zero limb survives copying
    const CBigNum source = Make(wide);
    EXPECT_EQ(source.Capacity(), 256);

    const CBigNum copy(source);
    EXPECT_EQ(copy.Capacity(), 256);
    EXPECT_EQ(GetLimbs(copy), wide);

    CBigNum assigned;
    // The target already holds a one-limb value in one block, so Assign has to both replace it and
    // grow the storage.
    assigned.SetWord(1);
    assigned.Assign(source);
    EXPECT_EQ(assigned.Capacity(), 256);
    EXPECT_EQ(GetLimbs(assigned), wide);

    const CBigNum empty;
    const CBigNum emptyCopy(empty);
    EXPECT_EQ(emptyCopy.Size(), 0);
    EXPECT_EQ(emptyCopy.Capacity(), 128);
}

TEST(CBigNumLoad, BytesAreBigEndianOverAllLimbs) {
    std::array<uint8_t, 1024> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The step of 7 is odd, so the byte values repeat only after 256 bytes and a misplaced
        // byte or limb shows up.
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    CBigNum n;
    n.LoadBigEndian(bytes.data());
    ASSERT_EQ(n.Size(), 128);
    for (int32_t j = 0; j < 128; ++j) {
        limb expected = 0;
        for (size_t b = 0; b < 8; ++b) {
            // Limb 0 is the least significant and comes from the last eight bytes, 1016 to 1023;
            // limb 127 comes from bytes 0 to 7.
            expected = (expected << 8) | bytes[1016 - 8 * static_cast<size_t>(j) + b];
        }
        EXPECT_EQ(n.Limbs()[j], expected) << j;
    }
}

TEST(CBigNumLoad, ZeroBlockKeepsAllLimbsUntilTrimmed) {
    const std::array<uint8_t, 1024> zeros{};
    CBigNum n;
    n.LoadBigEndian(zeros.data());
    EXPECT_EQ(GetLimbs(n), Limbs(128, 0));
    // Trimming stops at one limb, so zero ends as {0} and not as an empty number.
    n.Trim();
    EXPECT_EQ(GetLimbs(n), Limbs{0});
}

struct SubCase {
    Limbs a, b, difference;
};

// Limbs are listed lowest first. In the first row 2^128 - 1 borrows through two zero limbs and
// leaves two all-ones limbs; in the last, 2^64 - (2^64 - 1) leaves 1.
TEST(CBigNumSub, Table) {
    const SubCase cases[] = {
        {{0, 0, 1}, {1}, {kAllOnes, kAllOnes}},            // borrow runs through the upper limbs
        {{5}, {3, 0, 0}, {2}},                             // subtrahend longer only by zero limbs
        {{kAllOnes, kAllOnes}, {kAllOnes, kAllOnes}, {0}}, // equal values trim to one zero limb
        {{0, 1, 0, 0}, {kAllOnes}, {1}},
    };
    for (const SubCase& c : cases) {
        CBigNum a = Make(c.a);
        a.Sub(Make(c.b));
        EXPECT_EQ(GetLimbs(a), c.difference);
    }
}

TEST(CBigNumMul, OneLimbTimesFullBlockUsesOneMoreLimb) {
    Limbs block(128, 9);
    // With a top limb of 1 the doubled number still ends in limb 127, so the product must stay
    // within one block.
    block[127] = 1;
    CBigNum small = Make({2});
    small.Mul(Make(block));
    EXPECT_EQ(small.Size(), 128);
    EXPECT_EQ(small.Capacity(), 128);

    // Doubling an all-ones top limb carries 1 into limb 128, which forces a second block.
    block[127] = kAllOnes;
    CBigNum carried = Make({2});
    carried.Mul(Make(block));
    EXPECT_EQ(carried.Size(), 129);
    EXPECT_EQ(carried.Capacity(), 256);
    EXPECT_EQ(carried.Limbs()[128], 1u);

    CBigNum zero = Make({0, 0});
    zero.Mul(Make(block));
    EXPECT_EQ(GetLimbs(zero), Limbs{0});
}

TEST(CBigNumSquare, FullBlockGrowsToTwoBlocks) {
    CBigNum n = Make(Limbs(128, kAllOnes));
    n.Square();
    EXPECT_EQ(n.Capacity(), 256);
    EXPECT_EQ(n.Size(), 256);
    EXPECT_EQ(n.Limbs()[0], 1u);
    // With B = 2^64, (B^128 - 1)^2 = B^256 - 2*B^128 + 1. That puts 1 in limb 0, zeros up to limb
    // 127, all-ones minus 1 in limb 128 and all-ones above it.
    EXPECT_EQ(n.Limbs()[128], kAllOnes - 1);

    CBigNum small = Make(Limbs(128, 0));
    small.Limbs()[127] = 1; // 2^(64*127) squared: 255 limbs
    small.Square();
    EXPECT_EQ(small.Size(), 255);
    EXPECT_EQ(small.Capacity(), 256);
}

struct ShiftCase {
    Limbs value;
    uint32_t bits;
    Limbs left, right;
};

// A shift by 65 moves one whole limb and one bit: two all-ones limbs become {0, all-ones - 1,
// all-ones, 1} to the left and a single halved limb to the right.
TEST(CBigNumShift, Table) {
    const ShiftCase cases[] = {
        {{1, 2}, 128, {0, 0, 1, 2}, {0}}, // whole limbs: no extra top limb
        {{1, 2}, 64, {0, 1, 2}, {2}},
        {{kAllOnes, kTopBit}, 1, {kAllOnes - 1, 1, 1}, {kAllOnes >> 1, kTopBit >> 1}},
        {{5, 6, 7}, 0, {5, 6, 7}, {5, 6, 7}},
        {{5, 6, 7}, 192, {0, 0, 0, 5, 6, 7}, {0}}, // right by 64*size gives zero
        {{5, 6, 7}, 1000, {}, {0}},
        {{0, 0, 0}, 3, {0}, {0}}, // zero with leading limbs trims
        {{kAllOnes, kAllOnes}, 65, {0, kAllOnes - 1, kAllOnes, 1}, {kAllOnes >> 1}},
        {{0, 0, kTopBit}, 127, {0, 0, 0, 0, kTopBit >> 1}, {0, 1}},
    };
    for (const ShiftCase& c : cases) {
        CBigNum right = Make(c.value);
        right.ShiftRight(c.bits);
        EXPECT_EQ(GetLimbs(right), c.right) << c.bits;
        // An empty left column marks a row that is tested to the right only.
        if (!c.left.empty()) {
            CBigNum left = Make(c.value);
            left.ShiftLeft(c.bits);
            EXPECT_EQ(GetLimbs(left), c.left) << c.bits;
        }
    }
}

struct DivCase {
    const char* name;
    Limbs x, d, quotient, remainder;
};

// The division steps run in each row-loop form.
class DivModSteps : public RowFormTest {};

// Each row satisfies x = quotient * d + remainder. In "estimate 2 refined to 1" x is 2^128 and d
// is 2^127 + 2^63: the top limbs alone suggest 2^64 / 2^63 = 2, but 2 * d exceeds x. In the
// all-ones row the top two divisor limbs divide evenly, so only the lowest limb, 1, shows that the
// estimate is one too high.
TEST_P(DivModSteps, Table) {
    const DivCase cases[] = {
        {"equal values", {7, 9}, {7, 9, 0}, {1}, {0}},
        {"dividend below divisor keeps its length", {5, 0, 0}, {7}, {0}, {5, 0, 0}},
        {"estimate 2 refined to 1", {0, 0, 1}, {kTopBit, kTopBit}, {1}, {kTopBit, kTopBit - 1}},
        {"estimate all-ones corrected once",
         {0, 0, kTopBit, kTopBit - 1},
         {1, 0, kTopBit},
         {kAllOnes - 1},
         {2, kAllOnes, kTopBit - 1}},
        {"single-limb divisor",
         {123, 456, 789},
         {1000},
         {8854437155380584775ull, 14554481074156836225ull},
         {803}},
        {"single-limb divisor with leading zeros",
         {123, 456, 789, 0},
         {1000, 0, 0},
         {8854437155380584775ull, 14554481074156836225ull},
         {803}},
        {"divisor with leading zero limbs",
         {kAllOnes, kAllOnes, kAllOnes, kAllOnes, kAllOnes},
         {7, kAllOnes - 1, kAllOnes, 0, 0},
         {1, 0, 1},
         {kAllOnes - 7, 1, kAllOnes - 6}},
        {"top bit already set",
         {kAllOnes, kAllOnes, kAllOnes, kAllOnes, kAllOnes},
         {7, kAllOnes - 1, kAllOnes},
         {1, 0, 1},
         {kAllOnes - 7, 1, kAllOnes - 6}},
        {"all ones by all ones", Limbs(4, kAllOnes), Limbs(2, kAllOnes), {1, 0, 1}, {0}},
        {"divisor of 65 bits", {0, 0, 1}, {0, 1}, {0, 1}, {0}},
        {"by one", {3, 4}, {1}, {3, 4}, {0}},
    };
    for (const DivCase& c : cases) {
        const CBigNum x = Make(c.x);
        const CBigNum d = Make(c.d);
        CBigNum q;
        CBigNum r;
        DivMod(x, d, q, r);
        EXPECT_EQ(GetLimbs(q), c.quotient) << c.name;
        EXPECT_EQ(GetLimbs(r), c.remainder) << c.name;
        // The operands are compared with the table again, length included, to show that DivMod
        // leaves its inputs as they were.
        EXPECT_EQ(GetLimbs(x), c.x) << c.name;
        EXPECT_EQ(GetLimbs(d), c.d) << c.name;
    }
}

TARNWICK_FOR_EACH_ROW_FORM(DivModSteps);

TEST(DivMod, LoadedDividendBelowDivisorStaysFullLength) {
    std::array<uint8_t, 1024> bytes{};
    // The last byte is the lowest one, so the value is 42 in limb 0 under 127 zero limbs.
    bytes[1023] = 42;
    CBigNum x;
    x.LoadBigEndian(bytes.data());
    const CBigNum d = Make(Limbs(128, kAllOnes));
    CBigNum q;
    CBigNum r;
    DivMod(x, d, q, r);
    EXPECT_EQ(GetLimbs(q), Limbs{0});
    EXPECT_EQ(r.Size(), 128);
    EXPECT_EQ(r.Limbs()[0], 42u);

    // Mod has to follow the same rule as DivMod: a value already below the divisor keeps its
    // leading zero limbs.
    x.Mod(d);
    EXPECT_EQ(x.Size(), 128);
}

TEST(CBigNumMod, ReducesAndTrims) {
    // The value is 2^128 + 5 and the divisor 2^64, so the remainder 5 must shrink from three limbs
    // to one.
    CBigNum n = Make({5, 0, 1});
    n.Mod(Make({0, 1}));
    EXPECT_EQ(GetLimbs(n), Limbs{5});
}

} // namespace
