// Counter keystream: block layout, counter movement, call boundaries and replay, in both AES forms.
#include <gtest/gtest.h>

#include <memory>

#include "crypto/aes_drbg.h"
#include "tests/crypto/engine_forms.h"

namespace {

// Every test gets a new fixture and so a new generator. The key comes from a fixed seed and is
// initialized before SetUp runs, so the generator and EncryptOf work under the same key.
class AesDrbgTest : public testing::TestWithParam<EngineForm> {
  protected:
    void SetUp() override {
        SKIP_UNLESS_PROCESSOR_RUNS(GetParam());
        drbg = std::make_shared<AES_DRBG>(FactoryFor(GetParam()), key.data());
    }

    // AES-256 under the generator's key of one explicitly written 16-byte block.
    std::vector<uint8_t> EncryptOf(std::vector<uint8_t> block) const {
        // A separate engine is made for each call, so the expected values neither depend on the
        // generator's counter nor move it. The block is a copy, which makes encrypting in place
        // harmless to the caller.
        FactoryFor(GetParam()).CreateAES256(key.data())->EncryptBlock(block.data(), block.data());
        return block;
    }

    // XOR onto zero bytes leaves the bare keystream. The call moves the generator's counter, so
    // successive calls return successive stretches unless a test resets it.
    std::vector<uint8_t> Keystream(int32_t length) {
        std::vector<uint8_t> data(static_cast<size_t>(length));
        drbg->XorKeystream(data.data(), length);
        return data;
    }

    const std::vector<uint8_t> key = RandomBytes(32, 99);
    std::shared_ptr<AES_DRBG> drbg;
};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_P(AesDrbgTest, FreshGeneratorStartsAtZero) {
    EXPECT_EQ(drbg->counter, 0u);
    EXPECT_EQ(drbg->tail, 0u);
    const std::vector<uint8_t> expected = Concat(EncryptOf(std::vector<uint8_t>(16, 0)),
                                                 EncryptOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Keystream(32), expected);
}

TEST_P(AesDrbgTest, CounterBlockIsLittleEndianWithZeroUpperHalf) {
    struct Case {
        uint64_t counter;
        std::vector<uint8_t> block;
    };
    // The blocks are written out by hand instead of being built with StoreCounterBlock, so the
    // layout is checked independently: 256 must appear as 00 01, low byte first.
    const Case cases[] = {
        {255, {0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {256, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x0123456789abcdefull, {0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        {~0ull, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        drbg->counter = c.counter;
        EXPECT_EQ(Keystream(16), EncryptOf(c.block)) << c.counter;
        EXPECT_EQ(drbg->counter, c.counter + 1) << c.counter; // wraps to 0 after ~0
        EXPECT_EQ(drbg->tail, 0u);
    }
}

TEST_P(AesDrbgTest, CounterAdvancesPerStartedBlock) {
    // The advance is the length divided by 16, rounded up: 17 bytes start 2 blocks, and 65535 =
    // 4095 * 16 + 15 starts 4096, as many as 65536. The generator is shared by the cases, hence
    // the difference and not the absolute counter.
    const struct {
        int32_t length;
        uint64_t advance;
    } cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {992, 62}, {65536, 4096}, {65535, 4096}};
    for (const auto& c : cases) {
        const uint64_t before = drbg->counter;
        Keystream(c.length);
        EXPECT_EQ(drbg->counter - before, c.advance) << c.length;
    }
}

TEST_P(AesDrbgTest, CallsOnBlockBoundariesJoinSeamlessly) {
    // 992 and 65536 bytes are 62 and 4096 whole blocks, so both cuts fall on a block boundary.
    // Only the last piece, 6 blocks and 4 bytes, ends inside a block, and nothing follows it.
    const std::vector<uint8_t> whole = Keystream(992 + 65536 + 100);
    drbg->counter = 0;
    std::vector<uint8_t> pieces = Keystream(992);
    pieces = Concat(pieces, Keystream(65536));
    pieces = Concat(pieces, Keystream(100));
    EXPECT_EQ(pieces, whole);
}

TEST_P(AesDrbgTest, CallEndingInsideABlockDropsItsRest) {
    const std::vector<uint8_t> whole = Keystream(32);
    drbg->counter = 0;
    const std::vector<uint8_t> first = Keystream(8);
    // The first call used half of block 0 but moved the counter to 1, so this one starts at byte
    // 16 of the whole stream; bytes 8 to 15 are never handed out.
    const std::vector<uint8_t> second = Keystream(8);
    EXPECT_EQ(first, std::vector<uint8_t>(whole.begin(), whole.begin() + 8));
    EXPECT_EQ(second, std::vector<uint8_t>(whole.begin() + 16, whole.begin() + 24));
}

TEST_P(AesDrbgTest, ReplayFromSavedCounterRestoresData) {
    // Moves the counter to 62, so the replay has to work from a position other than the start.
    Keystream(992);
    const std::vector<uint8_t> original = RandomBytes(100000, 5);
    std::vector<uint8_t> data = original;
    const uint64_t saved = drbg->counter;
    drbg->XorKeystream(data.data() + 1, 99999); // odd address
    // Without this check, a call that changed nothing would also pass the final comparison.
    EXPECT_NE(data, original);
    drbg->counter = saved;
    // XOR with the same keystream twice cancels out, which needs the same starting counter and the
    // same alignment of data to blocks as in the first pass.
    drbg->XorKeystream(data.data() + 1, 99999);
    EXPECT_EQ(data, original);
}

INSTANTIATE_TEST_SUITE_P(Forms, AesDrbgTest, testing::ValuesIn(kEveryEngineForm),
                         [](const auto& info) { return FormName(info.param); });

TEST(AesDrbgForms, KeystreamsAgree) {
    SKIP_UNLESS_PROCESSOR_RUNS(EngineForm::AesOnly);
    const std::vector<uint8_t> key = RandomBytes(32, 3);
    AES_DRBG instructions(FactoryFor(EngineForm::AesOnly), key.data());
    AES_DRBG plain(FactoryFor(EngineForm::Plain), key.data());
    // Neither counter is reset between lengths, so each length starts where the previous one
    // stopped. A form that counted a partial block differently would disagree from the next
    // nonempty length on, and in the final counter check.
    for (int32_t length = 0; length <= 300; ++length) {
        std::vector<uint8_t> a = RandomBytes(static_cast<size_t>(length), static_cast<uint32_t>(length));
        std::vector<uint8_t> b = a;
        instructions.XorKeystream(a.data(), length);
        plain.XorKeystream(b.data(), length);
        ASSERT_EQ(a, b) << "length " << length;
    }
    EXPECT_EQ(instructions.counter, plain.counter);
}

} // namespace
