// SHA-256 engines: FIPS 180-4 examples, split invariance, alignment and agreement of both forms.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/crypto/engine_forms.h"
#include "tests/crypto/fips_vectors.h"

namespace {

class Sha256FormTest : public testing::TestWithParam<EngineForm> {
  protected:
    void SetUp() override { SKIP_UNLESS_PROCESSOR_RUNS(GetParam()); }
    EngineForm form() const { return GetParam(); }
};

// Feeds message in calls whose sizes cycle through chunkSizes (a 0 is an empty call).
std::vector<uint8_t> DigestInChunks(EngineForm form, const std::vector<uint8_t>& message,
                                    const std::vector<size_t>& chunkSizes) {
    // chunkSizes must hold at least one size above 0, or the loop would never end. The last call
    // is cut to what is left: 150 bytes with {65, 0, 64, 63, 1} go in as 65, 0, 64 and 21. An
    // empty message makes no Update call at all.
    const auto engine = FactoryFor(form).CreateSHA256();
    size_t offset = 0;
    for (size_t call = 0; offset < message.size(); ++call) {
        const size_t size = std::min(chunkSizes[call % chunkSizes.size()], message.size() - offset);
        engine->Update(message.data() + offset, static_cast<int32_t>(size));
        offset += size;
    }
    std::vector<uint8_t> digest(32);
    engine->Final(digest.data());
    return digest;
}

TEST_P(Sha256FormTest, FipsExamples) {
    for (const Sha256Vector& vector : kSha256Vectors) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(vector.message.data());
        EXPECT_EQ(DigestOf(form(), bytes, vector.message.size()), FromHex(vector.digestHex)) << vector.name;
    }
}

TEST_P(Sha256FormTest, FinalWithoutUpdateAndEmptyCallsGiveEmptyDigest) {
    const auto engine = FactoryFor(form()).CreateSHA256();
    engine->Update(nullptr, 0);
    std::vector<uint8_t> digest(32);
    engine->Final(digest.data());
    // Relies on the first entry of kSha256Vectors being the empty message, so keep it in front.
    EXPECT_EQ(digest, FromHex(kSha256Vectors[0].digestHex));
}

// Every length across the one- and two-block padding boundaries, under every split, against a
// one-call digest of the other form.
TEST_P(Sha256FormTest, AgreesWithOtherFormForEveryLengthAndSplit) {
    // Plain is checked against ShaOnly, and every other form against Plain, so a form is never its
    // own reference.
    const EngineForm other = form() == EngineForm::Plain ? EngineForm::ShaOnly : EngineForm::Plain;
    SKIP_UNLESS_PROCESSOR_RUNS(other);
    // Padding adds a 0x80 byte and an 8-byte length, so a tail of 55 bytes still fits one block
    // (55 + 1 + 8 = 64) and 56 needs a second. 63, 64 and 65 stop just short of a block, on its
    // end and one byte past it. The mixed lists add empty calls and make the buffered remainder
    // vary from call to call.
    const std::vector<std::vector<size_t>> splits = {
        {1}, {55}, {56}, {63}, {64}, {65}, {0, 1, 55, 56, 63, 64, 65}, {65, 0, 64, 63, 1}};
    for (size_t length = 0; length <= 300; ++length) {
        const std::vector<uint8_t> message = RandomBytes(length, static_cast<uint32_t>(length));
        const std::vector<uint8_t> expected = DigestOf(other, message.data(), message.size());
        for (const auto& split : splits) {
            ASSERT_EQ(DigestInChunks(form(), message, split), expected)
                << "length " << length << ", first chunk " << split[0];
        }
    }
}

TEST_P(Sha256FormTest, UnalignedInputAndDigest) {
    const std::vector<uint8_t> message = RandomBytes(1000, 7);
    const std::vector<uint8_t> expected = DigestOf(form(), message.data(), message.size());
    for (size_t offset = 1; offset < 16; ++offset) {
        // Layout: offset bytes, the message, offset bytes again, then 32 bytes for the digest,
        // which end exactly at the end of the buffer.
        std::vector<uint8_t> shifted(offset + message.size() + 32 + offset);
        std::memcpy(shifted.data() + offset, message.data(), message.size());
        const auto engine = FactoryFor(form()).CreateSHA256();
        // The 3 bytes leave a partly filled block, so the next call first has to take 61 bytes to
        // complete it. The whole blocks after that start at offset + 64, as misaligned as the
        // message itself.
        engine->Update(shifted.data() + offset, 3);
        engine->Update(shifted.data() + offset + 3, static_cast<int32_t>(message.size() - 3));
        uint8_t* digest = shifted.data() + offset + message.size() + offset;
        engine->Final(digest);
        EXPECT_EQ(std::vector<uint8_t>(digest, digest + 32), expected) << "offset " << offset;
    }
}

TEST_P(Sha256FormTest, EnginesFromOneFactoryAreIndependent) {
    const std::vector<uint8_t> first = RandomBytes(200, 1);
    const std::vector<uint8_t> second = RandomBytes(333, 2);
    const auto a = FactoryFor(form()).CreateSHA256();
    const auto b = FactoryFor(form()).CreateSHA256();
    ASSERT_NE(a, b);
    // After this call one whole block and 36 further bytes of the first message are in. The second
    // engine then takes its whole message before the first one goes on, and they finish in the
    // opposite order, so any state they shared would spoil a digest.
    a->Update(first.data(), 100);
    b->Update(second.data(), 333);
    a->Update(first.data() + 100, 100);
    std::vector<uint8_t> digestA(32), digestB(32);
    b->Final(digestB.data());
    a->Final(digestA.data());
    EXPECT_EQ(digestA, DigestOf(form(), first.data(), first.size()));
    EXPECT_EQ(digestB, DigestOf(form(), second.data(), second.size()));
}

// A midstate taken after 0..3 whole blocks and resumed by a finished engine of any factory that this
// processor runs gives the one-call digest: the midstate's layout is the same in both forms.
TEST_P(Sha256FormTest, MidstateResumesInEitherForm) {
    const std::vector<uint8_t> message = RandomBytes(250, 3);
    const std::vector<uint8_t> expected = DigestOf(form(), message.data(), message.size());
    for (const EngineForm resumer : kEveryEngineForm) {
        if (!ProcessorRuns(resumer)) {
            continue;
        }
        for (int32_t blocks = 0; blocks <= 3; ++blocks) {
            const auto saver = FactoryFor(form()).CreateSHA256();
            // Only whole blocks go in before the midstate is taken. With 0 blocks it is the state
            // of a fresh engine.
            saver->Update(message.data(), 64 * blocks);
            const SHA256Midstate midstate = saver->Midstate();
            const auto engine = FactoryFor(resumer).CreateSHA256();
            std::vector<uint8_t> digest(32);
            // Uses the engine up first: 70 bytes are one block and 6 more, followed by Final.
            // Resume has to replace all that is left of this, the byte count included, and the
            // digest written here is overwritten below.
            engine->Update(message.data(), 70);
            engine->Final(digest.data());
            engine->Resume(midstate);
            // Feeds the remaining 250, 186, 122 or 58 bytes. The padding holds the length of the
            // whole message, so the digest only matches if the 64 * blocks bytes before the
            // midstate are counted too.
            engine->Update(message.data() + 64 * blocks, static_cast<int32_t>(message.size()) - 64 * blocks);
            engine->Final(digest.data());
            EXPECT_EQ(digest, expected) << FormName(resumer) << " resumed after " << blocks << " blocks";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Sha256FormTest, testing::ValuesIn(kEveryEngineForm),
                         [](const auto& info) { return FormName(info.param); });

} // namespace
