// GfMulTable against carry-less multiplication followed by reduction modulo x^8 + x^4 + x^3 + x + 1,
// a different algorithm from the table's shift-and-add, plus the FIPS 197 (4.2) examples.
#include <gtest/gtest.h>

#include "crypto/gf_mul_table.h"
#include "tests/crypto/engine_forms.h"

namespace {

uint8_t ReferenceProduct(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (b & (1u << bit)) {
            product ^= a << bit;
        }
    }
    for (int bit = 14; bit >= 8; --bit) {
        if (product & (1u << bit)) {
            product ^= 0x11bu << (bit - 8);
        }
    }
    return static_cast<uint8_t>(product);
}

uint8_t Entry(uint32_t a, uint32_t b) {
    return GfMulTable[256 * a + b];
}

class GfMulTableTest : public testing::Test {
  protected:
    // The plain-form factory is what fills the table.
    void SetUp() override { FactoryFor(EngineForm::Plain); }
};

TEST_F(GfMulTableTest, FipsExamples) {
    EXPECT_EQ(Entry(0x57, 0x83), 0xc1);
    EXPECT_EQ(Entry(0x57, 0x13), 0xfe);
}

TEST_F(GfMulTableTest, StructureAndEveryEntry) {
    for (uint32_t a = 0; a < 256; ++a) {
        ASSERT_EQ(Entry(a, 0), 0) << a;
        ASSERT_EQ(Entry(0, a), 0) << a;
        ASSERT_EQ(Entry(1, a), a) << a;
        ASSERT_EQ(Entry(2, a), static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0))) << a;
        for (uint32_t b = 0; b < 256; ++b) {
            ASSERT_EQ(Entry(a, b), Entry(b, a)) << a << "*" << b;
            ASSERT_EQ(Entry(a, b), ReferenceProduct(a, b)) << a << "*" << b;
        }
    }
}

} // namespace
