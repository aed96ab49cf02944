// AES-256 engines: FIPS 197 examples, in-place and unaligned use, agreement of both forms, and the
// multi-block counter keystream against one-block encryption.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "crypto/counter_block.h"
#include "tests/crypto/engine_forms.h"
#include "tests/crypto/fips_vectors.h"

namespace {

// Each test body runs once per EngineForm. The skip in SetUp keeps gtest from entering the body,
// so an engine whose instructions this machine lacks is never called.
class Aes256FormTest : public testing::TestWithParam<EngineForm> {
  protected:
    void SetUp() override { SKIP_UNLESS_PROCESSOR_RUNS(GetParam()); }
    // Only the pointer is passed on, so key must hold the full 32 bytes.
    std::shared_ptr<AES256> Engine(const std::vector<uint8_t>& key) const {
        return FactoryFor(GetParam()).CreateAES256(key.data());
    }
};

std::vector<uint8_t> Encrypt(const AES256& engine, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out(16);
    engine.EncryptBlock(block.data(), out.data());
    return out;
}

TEST_P(Aes256FormTest, FipsCipherExample) {
    const auto engine = Engine(FromHex(kAesC3KeyHex));
    EXPECT_EQ(Encrypt(*engine, FromHex(kAesC3PlaintextHex)), FromHex(kAesC3CiphertextHex));
}

TEST_P(Aes256FormTest, FipsKeyExpansionExample) {
    std::vector<uint8_t> expected;
    for (const uint32_t word : kAesA3Schedule) {
        // The table's words have their first byte on top, so shifts of 24, 16, 8 and 0 give cipher
        // byte order: 0x603deb10 becomes 60 3d eb 10. The 60 words make the 240 bytes that
        // RoundKeyBytes returns, which holds both forms to one stored byte order.
        for (int shift = 24; shift >= 0; shift -= 8) {
            expected.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    EXPECT_EQ(RoundKeyBytes(*Engine(FromHex(kAesA3KeyHex))), expected);
}

TEST_P(Aes256FormTest, InPlaceAndUnalignedBlocksAndKey) {
    const std::vector<uint8_t> expected = FromHex(kAesC3CiphertextHex);
    const std::vector<uint8_t> key = FromHex(kAesC3KeyHex);
    const std::vector<uint8_t> plaintext = FromHex(kAesC3PlaintextHex);
    // Odd offsets from 1 to 15. The block lies 32 bytes after the key, so both have the same
    // misalignment, and key plus block take 48 of the 64 bytes after the offset.
    for (size_t offset = 1; offset < 16; offset += 2) {
        std::vector<uint8_t> storage(64 + offset);
        uint8_t* oddKey = storage.data() + offset;
        uint8_t* oddBlock = oddKey + 32;
        std::memcpy(oddKey, key.data(), key.size());
        std::memcpy(oddBlock, plaintext.data(), plaintext.size());
        const auto engine = FactoryFor(GetParam()).CreateAES256(oddKey);
        // Input and output are the same 16 bytes, so this fails if an engine writes output before
        // it has read the whole block.
        engine->EncryptBlock(oddBlock, oddBlock);
        EXPECT_EQ(std::vector<uint8_t>(oddBlock, oddBlock + 16), expected) << "offset " << offset;
    }
}

// The multi-block path must give exactly keystream block n = EncryptBlock(counter block of n),
// including across the 2^64 wrap (which never carries into bytes 8..15).
TEST_P(Aes256FormTest, CounterKeystreamMatchesOneBlockEncryption) {
    const auto engine = Engine(RandomBytes(32, 11));
    // The starts put carries at different widths: 255 carries out of the lowest byte at block 1,
    // 0xffffffff into the upper 32 bits. The last one reaches the maximum at n = 9 and wraps to 0
    // at n = 10, so runs of 11 or more blocks cross the wrap.
    const uint64_t starts[] = {0, 255, 0x00000000ffffffffull, std::numeric_limits<uint64_t>::max() - 9};
    for (const uint64_t start : starts) {
        // Consecutive counts from an empty call upwards also exercise blocks left over after full
        // batches: with batches of 8, for example, 35 is four batches and three single blocks.
        for (size_t blocks = 0; blocks <= 35; ++blocks) {
            const std::vector<uint8_t> original = RandomBytes(16 * blocks, static_cast<uint32_t>(blocks));
            std::vector<uint8_t> expected = original;
            for (size_t n = 0; n < blocks; ++n) {
                uint8_t keystream[16];
                StoreCounterBlock(start + n, keystream);
                engine->EncryptBlock(keystream, keystream);
                for (int i = 0; i < 16; ++i) {
                    expected[16 * n + i] ^= keystream[i];
                }
            }
            // The extra leading byte shifts the data and also keeps data() + 1 valid when blocks
            // is 0.
            std::vector<uint8_t> actual(original.size() + 1);
            std::copy(original.begin(), original.end(), actual.begin() + 1); // odd address
            engine->XorCounterKeystream(start, actual.data() + 1, blocks);
            ASSERT_EQ(std::vector<uint8_t>(actual.begin() + 1, actual.end()), expected)
                << "start " << start << ", blocks " << blocks;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Aes256FormTest, testing::ValuesIn(kEveryEngineForm),
                         [](const auto& info) { return FormName(info.param); });

TEST(Aes256Forms, AgreeOnRandomKeysAndBlocks) {
    // No fixture guards this test, so it checks for itself; the plain form needs no check.
    SKIP_UNLESS_PROCESSOR_RUNS(EngineForm::AesOnly);
    for (uint32_t trial = 0; trial < 200; ++trial) {
        const std::vector<uint8_t> key = RandomBytes(32, trial);
        const auto instructions = FactoryFor(EngineForm::AesOnly).CreateAES256(key.data());
        const auto plain = FactoryFor(EngineForm::Plain).CreateAES256(key.data());
        // Schedules are compared before ciphertexts, so a key expansion mismatch is reported as
        // such.
        ASSERT_EQ(RoundKeyBytes(*instructions), RoundKeyBytes(*plain)) << "trial " << trial;
        // The offset of 1000 keeps block seeds apart from the key seeds 0 to 199. With an equal
        // seed the block would repeat the first 16 bytes of the key.
        const std::vector<uint8_t> block = RandomBytes(16, trial + 1000);
        ASSERT_EQ(Encrypt(*instructions, block), Encrypt(*plain, block)) << "trial " << trial;
    }
}

} // namespace
