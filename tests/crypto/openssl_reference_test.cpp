// Both forms of every engine against OpenSSL on random data (native builds only).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "crypto/aes_drbg.h"
#include "crypto/counter_block.h"
#include "tests/crypto/engine_forms.h"

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Returns the 32-byte digest in one call. The status is checked with EXPECT because gtest's ASSERT
// macros only work in functions returning void.
std::vector<uint8_t> OpenSslSha256(const uint8_t* data, size_t length) {
    std::vector<uint8_t> digest(32);
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(data, length, digest.data(), &size, EVP_sha256(), nullptr), 1);
    return digest;
}

// Each 16-byte block is encrypted on its own under the 32-byte key. The size of blocks must be a
// multiple of 16: there is no final call, so a trailing partial block would stay inside the
// context and its place in the result would stay zero.
std::vector<uint8_t> OpenSslEcb(const std::vector<uint8_t>& key, const std::vector<uint8_t>& blocks) {
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EXPECT_EQ(EVP_EncryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr), 1);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::vector<uint8_t> out(blocks.size());
    int written = 0;
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out.data(), &written, blocks.data(),
                                static_cast<int>(blocks.size())),
              1);
    return out;
}

class OpenSslReferenceTest : public testing::TestWithParam<EngineForm> {
  protected:
    void SetUp() override { SKIP_UNLESS_PROCESSOR_RUNS(GetParam()); }
    const EngineFactory& factory() const { return FactoryFor(GetParam()); }
};

TEST_P(OpenSslReferenceTest, Sha256OnRandomMessagesInPieces) {
    for (uint32_t trial = 0; trial < 50; ++trial) {
        // The second term makes lengths grow with the trial and the random byte scatters them:
        // trial 0 gives 0 to 24735 bytes, trial 49 gives 50519 to 75254.
        const size_t length = RandomBytes(3, trial)[0] * 97 + trial * 1031;
        const std::vector<uint8_t> message = RandomBytes(length, trial);
        const auto engine = factory().CreateSHA256();
        size_t offset = 0;
        // Piece sizes run through an irregular sequence, for trial 0: 1, 4, 13, 40, 121, 364,
        // 1093, 3280, 1643. The + 1 after the remainder keeps a piece between 1 and 4099, so the
        // loop always advances.
        for (size_t piece = 1 + trial * 13; offset < length; piece = piece * 3 % 4099 + 1) {
            const size_t size = std::min(piece, length - offset);
            engine->Update(message.data() + offset, static_cast<int32_t>(size));
            offset += size;
        }
        std::vector<uint8_t> digest(32);
        engine->Final(digest.data());
        ASSERT_EQ(digest, OpenSslSha256(message.data(), length)) << "length " << length;
    }
}

TEST_P(OpenSslReferenceTest, Aes256OnRandomKeysAndBlocks) {
    for (uint32_t trial = 0; trial < 100; ++trial) {
        const std::vector<uint8_t> key = RandomBytes(32, trial);
        // Eight blocks per key. The + 500 keeps these seeds (500 to 599) apart from the key seeds
        // (0 to 99).
        const std::vector<uint8_t> blocks = RandomBytes(16 * 8, trial + 500);
        const auto engine = factory().CreateAES256(key.data());
        std::vector<uint8_t> out(blocks.size());
        // One EncryptBlock call per block with no chaining between them is exactly ECB, so the
        // whole buffer can be compared at once.
        for (size_t i = 0; i < blocks.size(); i += 16) {
            engine->EncryptBlock(blocks.data() + i, out.data() + i);
        }
        ASSERT_EQ(out, OpenSslEcb(key, blocks)) << "trial " << trial;
    }
}

// The keystream is ECB over the counter blocks (OpenSSL's CTR mode counts big-endian over all 16
// bytes, so it is the block cipher, not its CTR mode, that is the reference here).
TEST_P(OpenSslReferenceTest, KeystreamIsEcbOfCounterBlocks) {
    const std::vector<uint8_t> key = RandomBytes(32, 8);
    // These are 62, 4096, 4096 and 772 blocks. Only the last length is not a multiple of 16: 772
    // blocks hold 12352 bytes, so 7 are dropped.
    const int32_t lengths[] = {992, 65536, 65536, 12345};
    std::vector<uint8_t> counterBlocks;
    std::vector<uint8_t> keystream;
    AES_DRBG drbg(factory(), key.data());
    // This is 4096 blocks before the wrap. The first call uses 62 of them, so the wrap falls
    // inside the second call, after 4034 of its blocks, and not between two calls.
    drbg.counter = 0xfffffffffffff000ull; // crosses the 2^64 wrap
    for (const int32_t length : lengths) {
        const size_t blocks = (static_cast<size_t>(length) + 15) / 16;
        for (size_t n = 0; n < blocks; ++n) {
            uint8_t block[16];
            // The counter is read before XorKeystream runs, so these are the blocks that the
            // coming call has to start from.
            StoreCounterBlock(drbg.counter + n, block);
            counterBlocks.insert(counterBlocks.end(), block, block + 16);
        }
        // The buffer starts as zeros, so XORing the keystream into it leaves the keystream itself.
        std::vector<uint8_t> piece(static_cast<size_t>(length));
        drbg.XorKeystream(piece.data(), length);
        keystream.insert(keystream.end(), piece.begin(), piece.end());
        keystream.resize(counterBlocks.size()); // the dropped rest of a partial block, as zeros
    }
    std::vector<uint8_t> expected = OpenSslEcb(key, counterBlocks);
    size_t offset = 0;
    for (const int32_t length : lengths) { // blank the dropped rests in the reference too
        const size_t blocks = (static_cast<size_t>(length) + 15) / 16;
        // For a length that fills its blocks the range is empty. For 12345 it covers bytes 12345
        // to 12351 of that piece, matching the zeros that resize added to the keystream.
        std::fill(expected.begin() + static_cast<ptrdiff_t>(offset + static_cast<size_t>(length)),
                  expected.begin() + static_cast<ptrdiff_t>(offset + 16 * blocks), 0);
        offset += 16 * blocks;
    }
    EXPECT_EQ(keystream, expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, OpenSslReferenceTest, testing::ValuesIn(kEveryEngineForm),
                         [](const auto& info) { return FormName(info.param); });

// Past 2^32 bits, where a 32-bit bit count would go wrong; fed in 64 KiB pieces as the payload is.
// Instruction form only: this size takes seconds in plain code, whose length sum is the same one-liner.
TEST(OpenSslReference, Sha256BeyondFourGigabits) {
    SKIP_UNLESS_PROCESSOR_RUNS(EngineForm::ShaOnly);
    const size_t piece = 65536;
    // 2^29 + 100 bytes are 2^32 + 800 bits, which a 32-bit count would cut to 800. The loop feeds
    // 8192 full pieces and one of 100 bytes.
    const size_t length = (size_t{1} << 29) + 100;
    const std::vector<uint8_t> chunk = RandomBytes(piece, 17);
    const auto engine = FactoryFor(EngineForm::ShaOnly).CreateSHA256();
    EVP_MD_CTX* reference = EVP_MD_CTX_new();
    ASSERT_EQ(EVP_DigestInit_ex(reference, EVP_sha256(), nullptr), 1);
    for (size_t offset = 0; offset < length; offset += piece) {
        const size_t size = std::min(piece, length - offset);
        // Every piece is the same 64 KiB chunk, so the message of over 512 MiB never has to be in
        // memory. Both sides must get the same size in each round.
        engine->Update(chunk.data(), static_cast<int32_t>(size));
        EVP_DigestUpdate(reference, chunk.data(), size);
    }
    std::vector<uint8_t> digest(32), expected(32);
    engine->Final(digest.data());
    EVP_DigestFinal_ex(reference, expected.data(), nullptr);
    EVP_MD_CTX_free(reference);
    EXPECT_EQ(digest, expected);
}

} // namespace
