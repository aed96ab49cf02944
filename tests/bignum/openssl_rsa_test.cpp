// RsaPublic against OpenSSL's raw RSA public operation on a real 8192-bit key (e = 65537).
// The key's public half is committed under data/ (generated once with `openssl genpkey`).
#include <gtest/gtest.h>

#include <random>

#include "bignum/powmod.h"
#include "openssl_rsa.h"
#include "row_form_fixture.h"

namespace {

class RsaAgainstOpenSsl : public RowFormTest {
  protected:
    RsaAgainstOpenSsl() {
        key.LoadModulus(modulus);
        exponent.SetWord(key.exponentWord);
    }
    OpenSslRsaKey key{TARNWICK_RSA8192_PUB};
    CBigNum modulus;
    CBigNum exponent;
};

std::vector<uint8_t> Ours(const uint8_t* block, const CBigNum& e, const CBigNum& m) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(RsaPublic(out, block, e, m));
    return out;
}

TEST_P(RsaAgainstOpenSsl, RandomBlocksBelowModulus) {
    ASSERT_EQ(key.exponentWord, 65537u);
    std::mt19937_64 rng(8192);
    std::array<uint8_t, 1024> block{};
    for (int i = 0; i < 24; ++i) {
        for (uint8_t& b : block) {
            b = static_cast<uint8_t>(rng());
        }
        // Below the modulus by its first byte; some blocks also begin with zero bytes.
        block[0] = static_cast<uint8_t>(block[0] % key.modulusBytes[0]);
        if (i % 4 == 1) {
            std::fill_n(block.begin(), 8 * (i % 17) + 1, uint8_t{0});
        }
        ASSERT_EQ(Ours(block.data(), exponent, modulus), key.Public(block.data())) << i;
    }
}

TEST_P(RsaAgainstOpenSsl, BoundaryBlocks) {
    std::array<uint8_t, 1024> block{};
    block[1023] = 1;
    EXPECT_EQ(Ours(block.data(), exponent, modulus), key.Public(block.data())); // one

    block = key.modulusBytes;
    block[1023] -= 1; // n - 1: n is odd, so no borrow
    EXPECT_EQ(Ours(block.data(), exponent, modulus), key.Public(block.data()));

    block = key.modulusBytes;
    block[1023] += 1; // n + 1 (n + 1 has no carry out of the low byte unless it is 0xFF)
    if (key.modulusBytes[1023] != 0xFF) {
        std::array<uint8_t, 1024> one{};
        one[1023] = 1;
        EXPECT_EQ(Ours(block.data(), exponent, modulus), key.Public(one.data()));
    }
}

TARNWICK_FOR_EACH_ROW_FORM(RsaAgainstOpenSsl);

} // namespace
