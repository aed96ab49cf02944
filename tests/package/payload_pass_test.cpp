// The payload passes over real files (Win32 handles under Wine, descriptors natively): the verify
// pass and the decrypt pass over payloads around the 16-byte and 64 KiB boundaries, truncation,
// damage, a counter not set back, and a failing output.
#include <gtest/gtest.h>

#include "package/data_file.h"
#include "package/payload_pass.h"
#include "test_files.h"

namespace {

using namespace DataFile;

constexpr size_t kTrailerSize = 100; // bytes after the payload, which the passes never read

// One written file with what a pass needs to read it. The generator is shared through a pointer,
// so a pass moves its counter even when this struct is const.
struct PayloadFile {
    std::vector<uint8_t> plain;
    PackageHeader header;
    std::shared_ptr<AES_DRBG> generator; // counter at the payload's first block
};

// Write puts a masked payload on disk, then Verify and Decrypt each run one pass over it. Both
// continue from the generator's current counter, so a test sets it back between passes.
class PayloadPassTest : public testing::Test {
  protected:
    // header block (random: the passes never look at it), masked payload, trailer.
    PayloadFile Write(size_t length, uint32_t seed, size_t keep = SIZE_MAX) {
        PayloadFile file;
        file.plain = RandomBytes(length, seed);
        const std::vector<uint8_t> key = RandomBytes(kKeySize, seed + 1);
        file.generator = std::make_shared<AES_DRBG>(factory, key.data());
        file.header.payloadLength = length;
        const std::shared_ptr<SHA256> sha = factory.CreateSHA256();
        sha->Update(file.plain.data(), static_cast<int32_t>(length));
        sha->Final(file.header.payloadDigest);

        // Masked in one call, while the passes go piece by piece: the keystreams must agree.
        std::vector<uint8_t> masked = file.plain;
        // A second generator with the same key does the masking, which leaves the one handed to
        // the test unused.
        AES_DRBG masker(factory, key.data());
        masker.counter = kPayloadFirstCounter;
        masker.XorKeystream(masked.data(), static_cast<int32_t>(masked.size()));

        std::vector<uint8_t> bytes = RandomBytes(kHeaderBlockSize, seed + 2);
        bytes.insert(bytes.end(), masked.begin(), masked.end());
        const std::vector<uint8_t> trailer = RandomBytes(kTrailerSize, seed + 3);
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        // A keep below the full size cuts the file from its end, so the trailer goes first and
        // then the payload.
        bytes.resize(std::min(bytes.size(), keep));
        WriteBytes(dataPath, bytes);
        file.generator->counter = kPayloadFirstCounter;
        return file;
    }

    bool Verify(const PayloadFile& file) const {
        const OwnedFile input(dataPath, OwnedFile::Mode::Read);
        // The pass reads from the handle's current position, so the header block has to be skipped
        // here.
        input.SeekTo(kHeaderBlockSize);
        // With no output file the pass checks the digest and writes nothing.
        return RunPayloadPass(&factory, file.header, file.generator, input.get(), kNoFile);
    }

    bool Decrypt(const PayloadFile& file) const {
        const OwnedFile input(dataPath, OwnedFile::Mode::Read);
        input.SeekTo(kHeaderBlockSize);
        // Creating the file empties any earlier output. It is closed on return, which the tests
        // rely on when they read it back, as Windows opens it without sharing.
        const OwnedFile output(zipPath, OwnedFile::Mode::CreateReadWrite);
        return RunPayloadPass(&factory, file.header, file.generator, input.get(), output.get());
    }

    const EngineFactory factory;
    const ScratchFolder scratch;
    // Both paths are built from scratch, so they must stay declared after it.
    const std::filesystem::path dataPath = scratch.Path("Setup_data");
    const std::filesystem::path zipPath = scratch.Path("out.zip");
};

TEST_F(PayloadPassTest, VerifyThenDecryptGivesThePlainArchive) {
    // Lengths on either side of one AES block and of 64 KiB, plus nothing at all and a long
    // payload that ends in a partial block.
    const size_t lengths[] = {0, 1, 15, 16, 17, 65535, 65536, 65537, 3 * 1024 * 1024 + 5};
    for (const size_t length : lengths) {
        SCOPED_TRACE(length);
        const PayloadFile file = Write(length, static_cast<uint32_t>(length));
        EXPECT_TRUE(Verify(file));
        // A partial block uses up a whole counter: 17 bytes advance it by (17 + 15) / 16 = 2, and
        // 0 bytes leave it alone.
        EXPECT_EQ(file.generator->counter, kPayloadFirstCounter + (length + 15) / 16);

        file.generator->counter = kPayloadFirstCounter;
        EXPECT_TRUE(Decrypt(file));
        EXPECT_EQ(ReadBytes(zipPath), file.plain);
    }
}

TEST_F(PayloadPassTest, EmptyPayloadPassesExactlyWithTheDigestOfNothing) {
    // SHA-256 of the empty message (FIPS 180-4 examples).
    const uint8_t emptyDigest[32] = {0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4,
                                     0xc8, 0x99, 0x6f, 0xb9, 0x24, 0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b,
                                     0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};
    // The file ends right after the header block, so a pass that tried to read payload bytes would
    // find none.
    PayloadFile file = Write(0, 5, kHeaderBlockSize);
    std::copy(std::begin(emptyDigest), std::end(emptyDigest), file.header.payloadDigest);
    EXPECT_TRUE(Verify(file));
    EXPECT_EQ(file.generator->counter, kPayloadFirstCounter);
    EXPECT_TRUE(Decrypt(file));
    EXPECT_TRUE(ReadBytes(zipPath).empty());

    // One wrong bit shows that the digest is compared even when there is nothing to read.
    file.header.payloadDigest[31] ^= 1;
    EXPECT_FALSE(Verify(file));
}

TEST_F(PayloadPassTest, TruncatedPayloadFails) {
    for (const size_t length : {size_t{1}, size_t{65537}}) {
        SCOPED_TRACE(length);
        // One byte short, and without a trailer to stand in for it: length 1 leaves no payload,
        // and 65537 leaves exactly 64 KiB.
        const PayloadFile file = Write(length, 11, kHeaderBlockSize + length - 1);
        EXPECT_FALSE(Verify(file));
        file.generator->counter = kPayloadFirstCounter;
        EXPECT_FALSE(Decrypt(file));
    }
}

TEST_F(PayloadPassTest, AnyChangedPayloadByteFails) {
    const size_t length = 2 * 65536 + 100;
    // First and last bytes of the payload, and both sides of a block and of a 64 KiB boundary.
    const size_t positions[] = {0, 15, 16, 65535, 65536, 65537, length - 1};
    const PayloadFile file = Write(length, 21);
    const std::vector<uint8_t> original = ReadBytes(dataPath);
    for (const size_t position : positions) {
        SCOPED_TRACE(position);
        std::vector<uint8_t> changed = original;
        changed[kHeaderBlockSize + position] ^= 0x40;
        // Each round starts from the original bytes, so exactly one payload byte is wrong at a
        // time.
        WriteBytes(dataPath, changed);
        // A counter left over from the previous round would fail the pass by itself and hide
        // whether the damage was noticed.
        file.generator->counter = kPayloadFirstCounter;
        EXPECT_FALSE(Verify(file));
    }
}

TEST_F(PayloadPassTest, DecryptWithoutSettingTheCounterBackFails) {
    const PayloadFile file = Write(1000, 31);
    ASSERT_TRUE(Verify(file));
    // Verify moved the counter on by (1000 + 15) / 16 = 63 blocks, so this pass unmasks with the
    // wrong keystream.
    EXPECT_FALSE(Decrypt(file));
    EXPECT_NE(ReadBytes(zipPath), file.plain);
}

TEST_F(PayloadPassTest, DecryptPassWritesEverythingBeforeReportingADigestMismatch) {
    PayloadFile file = Write(70000, 41);
    file.header.payloadDigest[0] ^= 1;
    EXPECT_FALSE(Decrypt(file));
    // The output is complete although the pass returned false, so a caller must go by the result
    // and not by the file's presence.
    EXPECT_EQ(ReadBytes(zipPath), file.plain);
}

TEST_F(PayloadPassTest, FailedWriteFailsThePass) {
    const PayloadFile file = Write(100, 51);
    // Read mode opens existing files, so the output has to be there first.
    WriteBytes(zipPath, {});
    const OwnedFile input(dataPath, OwnedFile::Mode::Read);
    input.SeekTo(kHeaderBlockSize);
    const OwnedFile readOnlyOutput(zipPath, OwnedFile::Mode::Read);
    // The payload and digest are intact, so the failure comes from writing through a read-only
    // handle.
    EXPECT_FALSE(RunPayloadPass(&factory, file.header, file.generator, input.get(), readOnlyOutput.get()));
}

} // namespace
