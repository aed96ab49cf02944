// Edge cases of PowMod and RsaPublic that need no outside reference: blocks at and around the
// modulus, trivial exponents, short results, and a one-limb modulus checked with 128-bit arithmetic.
#include <gtest/gtest.h>

#include <array>

#include "bignum/powmod.h"
#include "test_numbers.h"

namespace {

using Block = std::array<uint8_t, 1024>;

// An 8192-bit odd modulus with its top bit set; its value is arbitrary but fixed.
CBigNum WideModulus() {
    NumberSource source(8192);
    Limbs limbs(128);
    for (limb& l : limbs) {
        l = source.Below(kAllOnes) + 1;
    }
    limbs[0] = (limbs[0] >> 1) | 1;           // odd, and m + 5 carries no further than limb 0
    limbs[127] = kTopBit | (limbs[127] >> 2); // 8192 bits, with room above for m + 5
    CBigNum m;
    SetLimbs(m, limbs);
    return m;
}

Block ToBlock(const CBigNum& n) {
    Block block{};
    for (int32_t i = 0; i < 8 * n.Size(); ++i) {
        block[1023 - static_cast<size_t>(i)] = static_cast<uint8_t>(n.Limbs()[i / 8] >> (8 * (i % 8)));
    }
    return block;
}

Block SmallBlock(uint8_t last) {
    Block block{};
    block[1023] = last;
    return block;
}

CBigNum Word(limb w) {
    CBigNum n;
    n.SetWord(w);
    return n;
}

std::vector<uint8_t> Rsa(const Block& block, const CBigNum& e, const CBigNum& m) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(RsaPublic(out, block.data(), e, m));
    return out;
}

std::vector<uint8_t> Bytes(const Block& block) {
    return {block.begin(), block.end()};
}

TEST(RsaPublic, BlocksAtAndAroundTheModulus) {
    const CBigNum m = WideModulus();
    const CBigNum e = Word(65537);
    const Block zero{};
    EXPECT_EQ(Rsa(zero, e, m), Bytes(zero));
    EXPECT_EQ(Rsa(ToBlock(m), e, m), Bytes(zero));

    CBigNum above(m);
    above.Limbs()[0] += 5;
    EXPECT_EQ(Rsa(ToBlock(above), e, m), Rsa(SmallBlock(5), e, m));
    EXPECT_EQ(Rsa(ToBlock(above), Word(1), m), Bytes(SmallBlock(5)));
}

TEST(RsaPublic, TrivialExponents) {
    const CBigNum m = WideModulus();
    CBigNum below(m);
    below.Limbs()[127] >>= 1;
    const Block block = ToBlock(below);

    EXPECT_EQ(Rsa(block, Word(0), m), Bytes(SmallBlock(1)));
    CBigNum zeroWithLeadingLimbs;
    SetLimbs(zeroWithLeadingLimbs, {0, 0});
    EXPECT_EQ(Rsa(block, zeroWithLeadingLimbs, m), Bytes(SmallBlock(1)));
    EXPECT_EQ(Rsa(block, Word(1), m), Bytes(block));
    CBigNum oneWithLeadingLimbs;
    SetLimbs(oneWithLeadingLimbs, {1, 0});
    EXPECT_EQ(Rsa(block, oneWithLeadingLimbs, m), Bytes(block));
}

TEST(RsaPublic, ShortResultReplacesEverythingTheVectorHeld) {
    const CBigNum m = WideModulus();
    std::vector<uint8_t> out(2000, 0xAA);
    EXPECT_TRUE(RsaPublic(out, SmallBlock(2).data(), Word(3), m));
    EXPECT_EQ(out, Bytes(SmallBlock(8)));

    std::vector<uint8_t> empty;
    EXPECT_TRUE(RsaPublic(empty, SmallBlock(2).data(), Word(3), m));
    EXPECT_EQ(empty, Bytes(SmallBlock(8)));
}

// Outside the contract, but a result too wide for the block must not be written past it: the
// output keeps the low 1024 bytes.
TEST(RsaPublic, ModulusWiderThanBlockStillWritesOnlyTheBlock) {
    CBigNum wide;
    SetLimbs(wide, Limbs(130, kAllOnes));
    Block block{};
    block.fill(0xFF);
    const std::vector<uint8_t> out = Rsa(block, Word(2), wide);
    ASSERT_EQ(out.size(), 1024u);

    CBigNum expected;
    expected.LoadBigEndian(block.data());
    expected.Square();
    expected.Mod(wide);
    ASSERT_GT(expected.Size(), 128);
    expected.Resize(128);
    EXPECT_EQ(out, Bytes(ToBlock(expected)));
}

limb MulMod(limb a, limb b, limb m) {
    return static_cast<limb>(static_cast<unsigned __int128>(a) * b % m);
}

limb PowModWord(limb base, limb exponent, limb m) {
    limb result = 1 % m;
    for (base %= m; exponent != 0; exponent >>= 1) {
        if ((exponent & 1) != 0) {
            result = MulMod(result, base, m);
        }
        base = MulMod(base, base, m);
    }
    return result;
}

TEST(RsaPublic, OneLimbModulusStillGivesFullBlock) {
    NumberSource source(3);
    Block block{};
    for (uint8_t& b : block) {
        b = static_cast<uint8_t>(source.Below(256));
    }
    for (const limb modulus : {limb{2}, limb{1000003}, kAllOnes, kTopBit + 1}) {
        limb reduced = 0; // Horner over the bytes, most significant first
        for (const uint8_t b : block) {
            reduced = static_cast<limb>(((static_cast<unsigned __int128>(reduced) << 8) | b) % modulus);
        }
        for (const limb exponent : {limb{1}, limb{2}, limb{65537}, kAllOnes}) {
            const std::vector<uint8_t> out = Rsa(block, Word(exponent), Word(modulus));
            ASSERT_EQ(out.size(), 1024u);
            const limb expected = PowModWord(reduced, exponent, modulus);
            limb got = 0;
            for (size_t i = 1016; i < 1024; ++i) {
                got = (got << 8) | out[i];
            }
            EXPECT_EQ(got, expected) << modulus << "^" << exponent;
            EXPECT_EQ(std::count(out.begin(), out.begin() + 1016, 0), 1016);
        }
    }
}

} // namespace
