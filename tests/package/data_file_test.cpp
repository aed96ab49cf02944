// Whole data files through the RSA path: written by the packager's writer and read by the reader,
// each side also cross-checked against the OpenSSL reference implementation of the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "openssl_reference.h"
#include "package/data_file.h"
#include "package/header_block.h"
#include "package/opened_block.h"
#include "package/payload_pass.h"
#include "test_files.h"
#include "tools/pack/data_file_writer.h"
#include "tools/pack/rsa_keys.h"

namespace {

using namespace DataFile;

class DataFileTest : public testing::Test {
  protected:
    // Packs payload with the test key into scratch/Setup_data, with trailing bytes after it.
    std::filesystem::path Pack(const std::vector<uint8_t>& payload, const DataFileTexts& texts) const {
        const std::filesystem::path archive = scratch.Path("archive.zip");
        const std::filesystem::path data = scratch.Path("Setup_data");
        WriteBytes(archive, payload);
        WriteDataFile(archive, texts, privateKey, factory, data);
        std::vector<uint8_t> bytes = ReadBytes(data);
        // The reader has to stop at the payload length in the header: were it to run to the end of
        // the file, these 333 bytes would enter the digest and the output.
        const std::vector<uint8_t> trailer = RandomBytes(333, 9);
        bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        WriteBytes(data, bytes);
        return data;
    }

    // Opens like the launcher: header block, verify pass, counter set back, decrypt pass.
    bool Open(const std::filesystem::path& data, const std::wstring& name, PackageHeader& header,
              std::vector<uint8_t>& plain) const {
        const OwnedFile input(data, OwnedFile::Mode::Read);
        uint8_t block[kHeaderBlockSize];
        if (!ReadExact(input.get(), block, sizeof(block))) {
            return false;
        }
        HeaderBlockRefusal refusal;
        const std::shared_ptr<AES_DRBG> generator =
            OpenHeaderBlock(block, publicKey, &factory, name, header, refusal);
        if (!generator) {
            return false;
        }
        EXPECT_EQ(generator->counter, kPayloadFirstCounter);
        if (!RunPayloadPass(&factory, header, generator, input.get(), kNoFile)) {
            return false;
        }
        generator->counter = kPayloadFirstCounter;
        input.SeekTo(kHeaderBlockSize);
        const std::filesystem::path zip = scratch.Path("out.zip");
        const bool decrypted = [&] {
            const OwnedFile output(zip, OwnedFile::Mode::CreateReadWrite);
            return RunPayloadPass(&factory, header, generator, input.get(), output.get());
        }();
        plain = ReadBytes(zip);
        return decrypted;
    }

    // The opening's refusal; kNone exactly when it hands back a generator.
    HeaderBlockRefusal RefusalOf(const uint8_t* block, const std::wstring& name = L"Setup_data") const {
        PackageHeader header;
        HeaderBlockRefusal refusal = HeaderBlockRefusal::kNone;
        const bool opened = OpenHeaderBlock(block, publicKey, &factory, name, header, refusal) != nullptr;
        EXPECT_EQ(opened, refusal == HeaderBlockRefusal::kNone);
        return refusal;
    }

    bool Accepts(const uint8_t* block) const { return RefusalOf(block) == HeaderBlockRefusal::kNone; }

    const EngineFactory factory;
    const ScratchFolder scratch;
    const PrivateKey privateKey = LoadPrivateKey(TEST_PRIVATE_KEY);
    const RsaPublicKey publicKey = LoadPublicKey(TEST_PUBLIC_KEY);
    const DataFileTexts texts = {L"bin\\setup.exe", L"/S \"D:\\x y\"", L"Setup_data"};
};

TEST_F(DataFileTest, PackedFilesOpenWithTheirTextsAndArchive) {
    // Empty, one byte, either side of 16 and of 65536, and a long payload that ends 3 bytes past a
    // multiple of both.
    const size_t lengths[] = {0, 1, 15, 16, 17, 65535, 65536, 65537, 4 * 1024 * 1024 + 3};
    for (const size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> payload = RandomBytes(length, static_cast<uint32_t>(length));
        PackageHeader header;
        std::vector<uint8_t> plain;
        ASSERT_TRUE(Open(Pack(payload, texts), L"Setup_data", header, plain));
        EXPECT_EQ(header.program, texts.program);
        EXPECT_EQ(header.arguments, texts.arguments);
        EXPECT_EQ(header.payloadLength, length);
        EXPECT_EQ(plain, payload);
    }
}

TEST_F(DataFileTest, PackagerOutputReadsBackWithTheOpenSslReference) {
    // Letters outside ASCII in the program and the name, and an empty argument text.
    const DataFileTexts unicode = {L"\u00E9t\u00E9\\\u4E2D.exe", L"", L"\u00C9t\u00E9_data"};
    const std::vector<uint8_t> payload = RandomBytes(70001, 2);
    ReferenceFile read;
    ASSERT_TRUE(ReferenceRead(ReadBytes(Pack(payload, unicode)), TEST_PUBLIC_KEY, read));
    EXPECT_EQ(read.program, unicode.program);
    EXPECT_EQ(read.arguments, unicode.arguments);
    EXPECT_EQ(read.dataFileName, unicode.dataFileName);
    EXPECT_EQ(read.payload, payload);
}

TEST_F(DataFileTest, OpenSslReferenceFilesAreAcceptedByTheReader) {
    // The stored name is in capitals while the file is opened as Setup_data, so this also needs
    // the comparison to ignore case. The 40 bytes past 65536 end in half an AES block (2 * 16 +
    // 8).
    const ReferenceFile written = {L"a\\b c.exe", L"--flag", L"SETUP_DATA", RandomBytes(65536 + 40, 3)};
    const std::filesystem::path data = scratch.Path("Setup_data");
    WriteBytes(data, ReferenceWrite(written, TEST_PRIVATE_KEY));
    PackageHeader header;
    std::vector<uint8_t> plain;
    ASSERT_TRUE(Open(data, L"Setup_data", header, plain));
    EXPECT_EQ(header.program, written.program);
    EXPECT_EQ(header.arguments, written.arguments);
    EXPECT_EQ(plain, written.payload);
}

TEST_F(DataFileTest, StoredNameMustMatchButLetterCaseMayDiffer) {
    const std::filesystem::path data = Pack(RandomBytes(100, 4), texts);
    const struct {
        const wchar_t* name;
        bool accepted;
    } cases[] = {
        {L"Setup_data", true}, {L"sETUP_DATA", true}, {L"Setup2_data", false}, {L"Setup_data.exe", false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        PackageHeader header;
        std::vector<uint8_t> plain;
        EXPECT_EQ(Open(data, cases[i].name, header, plain), cases[i].accepted) << "case " << i;
        const std::vector<uint8_t> file = ReadBytes(data);
        EXPECT_EQ(RefusalOf(file.data(), cases[i].name),
                  cases[i].accepted ? HeaderBlockRefusal::kNone : HeaderBlockRefusal::kNameDiffers)
            << "case " << i;
    }
}

TEST_F(DataFileTest, ChangedHeaderBlockBytesAreRefused) {
    const std::vector<uint8_t> file = ReadBytes(Pack(RandomBytes(50, 5), texts));
    ASSERT_TRUE(Accepts(file.data()));
    const size_t positions[] = {0, 1, 2, 100, 511, 512, 960, 991, 992, 1000, 1022, 1023};
    for (const size_t position : positions) {
        std::vector<uint8_t> changed(file.begin(), file.begin() + kHeaderBlockSize);
        changed[position] ^= 0x10;
        EXPECT_EQ(RefusalOf(changed.data()), HeaderBlockRefusal::kNotMadeWithKey) << "position " << position;
    }
    // Values at or above the modulus go through the same arithmetic and are refused by the digest.
    std::vector<uint8_t> modulus(publicKey.modulus, publicKey.modulus + kHeaderBlockSize);
    EXPECT_FALSE(Accepts(modulus.data()));
    EXPECT_FALSE(Accepts(std::vector<uint8_t>(kHeaderBlockSize, 0xFF).data()));
    EXPECT_FALSE(Accepts(std::vector<uint8_t>(kHeaderBlockSize, 0x00).data()));
}

TEST_F(DataFileTest, EveryOpenedBlockByteOfARealFileIsCovered) {
    // One RSA operation, then every position of the opened block through the checks that follow it.
    const std::vector<uint8_t> file = ReadBytes(Pack(RandomBytes(50, 6), texts));
    const std::vector<uint8_t> opened = OpenRsaBlock(file.data(), publicKey);
    for (size_t position = 0; position < kHeaderBlockSize; ++position) {
        std::vector<uint8_t> changed = opened;
        changed[position] ^= 0x01;
        PackageHeader header;
        std::wstring name;
        HeaderBlockRefusal refusal;
        EXPECT_EQ(UnmaskOpenedBlock(changed.data(), &factory, header, name, refusal) != nullptr,
                  position == 0)
            << "position " << position;
    }
}

TEST_F(DataFileTest, EachPackDrawsAFreshKeyAndFreshUnreadBytes) {
    // The plain opened blocks of two packs of one archive differ in the key and in every byte that
    // the reader does not read.
    std::vector<uint8_t> plain[2];
    for (std::vector<uint8_t>& block : plain) {
        const std::vector<uint8_t> file = ReadBytes(Pack(RandomBytes(40, 8), texts));
        block = OpenRsaBlock(file.data(), publicKey);
        PackageHeader header;
        std::wstring name;
        HeaderBlockRefusal refusal;
        ASSERT_NE(UnmaskOpenedBlock(block.data(), &factory, header, name, refusal), nullptr);
    }
    const struct {
        size_t from;
        size_t to;
    } unread[] = {
        {1, kPayloadLengthOffset},
        {kPayloadLengthOffset + 8, kProgramOffset},
        {kProgramOffset + 2 * (texts.program.size() + 1), kPayloadDigestOffset},
        {kArgumentsOffset + 2 * (texts.arguments.size() + 1), kNameOffset},
        {kNameOffset + 2 * (texts.dataFileName.size() + 1), kCheckDigestOffset},
        {kKeyOffset, kHeaderBlockSize},
    };
    for (const auto& range : unread) {
        // Every run of 8 random bytes (the last one overlapping its neighbour) coincides with
        // probability 2^-64.
        for (size_t next = range.from; next < range.to; next += 8) {
            const size_t from = std::min(next, range.to - 8);
            EXPECT_FALSE(
                std::equal(plain[0].begin() + from, plain[0].begin() + from + 8, plain[1].begin() + from))
                << "bytes " << from << " to " << from + 7;
        }
    }
}

TEST_F(DataFileTest, LauncherEntryUsesTheBuiltInKey) {
    if (!TEST_KEY_IS_BUILT_IN) {
        GTEST_SKIP() << "this build has its own public key; the test key is not built in";
    }
    ASSERT_EQ(0, std::memcmp(kBuiltInPublicKey.modulus, publicKey.modulus, kHeaderBlockSize));
    const std::vector<uint8_t> file = ReadBytes(Pack(RandomBytes(10, 7), texts));
    PackageHeader header;
    HeaderBlockRefusal refusal;
    EXPECT_NE(OpenHeaderBlock(file.data(), &factory, L"Setup_data", header, refusal), nullptr);
    EXPECT_EQ(refusal, HeaderBlockRefusal::kNone);
    EXPECT_EQ(header.program, texts.program);
}

} // namespace
