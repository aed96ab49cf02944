// The checks after the RSA operation, on opened blocks built here by the writing steps: acceptance
// with every field read back, the counter left at the payload's first block, and refusal of every
// single-byte change and of text fields without their NUL.
#include <gtest/gtest.h>

#include <cstring>

#include "package/data_file.h"
#include "package/opened_block.h"
#include "package/opened_block_writer.h"
#include "test_files.h"

namespace {

using namespace DataFile;

using Block = std::vector<uint8_t>;

OpenedBlockContent Content(std::wstring program, std::wstring arguments, std::wstring name) {
    OpenedBlockContent content;
    content.program = std::move(program);
    content.arguments = std::move(arguments);
    content.dataFileName = std::move(name);
    content.payloadLength = 0x0123456789ABCDEFull;
    for (size_t i = 0; i < kDigestSize; ++i) {
        content.payloadDigest[i] = static_cast<uint8_t>(0xA0 + i);
    }
    return content;
}

class OpenedBlockTest : public testing::Test {
  protected:
    Block Masked(const OpenedBlockContent& content, uint32_t seed = 1) const {
        const Block key = RandomBytes(kKeySize, seed);
        const Block filler = RandomBytes(kHeaderBlockSize, seed + 1);
        Block block(kHeaderBlockSize);
        WriteOpenedBlock(content, key.data(), filler.data(), factory, block.data());
        return block;
    }

    // Runs the checks on a copy, so a block can be tried many times.
    // kNone is given exactly with a generator.
    std::shared_ptr<AES_DRBG> Unmask(Block block, PackageHeader& header, std::wstring& name,
                                     HeaderBlockRefusal& refusal) const {
        std::shared_ptr<AES_DRBG> generator =
            UnmaskOpenedBlock(block.data(), &factory, header, name, refusal);
        EXPECT_EQ(generator != nullptr, refusal == HeaderBlockRefusal::kNone);
        return generator;
    }
    std::shared_ptr<AES_DRBG> Unmask(Block block, PackageHeader& header, std::wstring& name) const {
        HeaderBlockRefusal refusal;
        return Unmask(std::move(block), header, name, refusal);
    }

    HeaderBlockRefusal RefusalOf(const Block& block) const {
        PackageHeader header;
        std::wstring name;
        HeaderBlockRefusal refusal;
        Unmask(block, header, name, refusal);
        return refusal;
    }

    const EngineFactory factory;
};

TEST_F(OpenedBlockTest, AcceptedBlockGivesBackEveryFieldWithCounterAtPayloadStart) {
    const std::wstring longest(kMaxProgramUnits, L'p');
    const std::wstring longestName = std::wstring(kMaxNameUnits - 5, L'n') + L"_data";
    const OpenedBlockContent cases[] = {
        Content(L"bin\\setup.exe", L"/quiet \"C:\\x y\"", L"Setup_data"),
        Content(L"", L"", L"_data"), // empty texts pass here
        Content(longest, std::wstring(kMaxArgumentsUnits, L'a'),
                longestName), // fields filled to the last unit
        // Units with a zero low or high byte, and a surrogate pair.
        Content(std::wstring(L"\u0100\u4E2D") + wchar_t(0xD83D) + wchar_t(0xDE00), L"\u00FF\u0A00",
                L"\u0400_data"),
    };
    for (const OpenedBlockContent& content : cases) {
        PackageHeader header;
        std::wstring name;
        const std::shared_ptr<AES_DRBG> generator = Unmask(Masked(content), header, name);
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ(generator->counter, kPayloadFirstCounter);
        EXPECT_EQ(header.program, content.program);
        EXPECT_EQ(header.arguments, content.arguments);
        EXPECT_EQ(name, content.dataFileName);
        EXPECT_EQ(header.payloadLength, content.payloadLength);
        EXPECT_EQ(0, std::memcmp(header.payloadDigest, content.payloadDigest, kDigestSize));
    }
}

TEST_F(OpenedBlockTest, EverySingleByteChangeBeyondByteZeroIsRefused) {
    const Block block = Masked(Content(L"setup.exe", L"-x", L"Setup_data"));
    const Block changes = RandomBytes(kHeaderBlockSize, 7);
    for (size_t position = 0; position < kHeaderBlockSize; ++position) {
        for (const uint8_t change : {uint8_t{0x01}, static_cast<uint8_t>(changes[position] | 0x02)}) {
            Block changed = block;
            changed[position] ^= change;
            // Byte 0 carries no data: the reader clears it before the check digest.
            EXPECT_EQ(RefusalOf(changed),
                      position == 0 ? HeaderBlockRefusal::kNone : HeaderBlockRefusal::kNotMadeWithKey)
                << "position " << position;
        }
    }
}

TEST_F(OpenedBlockTest, RefusalLeavesHeaderAndNameUntouched) {
    Block block = Masked(Content(L"setup.exe", L"", L"Setup_data"));
    block[kProgramOffset] ^= 1;
    PackageHeader header;
    header.program = L"before";
    header.payloadLength = 99;
    std::wstring name = L"kept";
    EXPECT_EQ(Unmask(block, header, name), nullptr);
    EXPECT_EQ(header.program, L"before");
    EXPECT_EQ(header.payloadLength, 99u);
    EXPECT_EQ(name, L"kept");
}

TEST_F(OpenedBlockTest, TextFieldWithoutNulIsRefusedEvenWithValidDigest) {
    struct Field {
        size_t offset;
        size_t size;
    };
    const Field fields[] = {
        {kProgramOffset, kProgramSize}, {kArgumentsOffset, kArgumentsSize}, {kNameOffset, kNameSize}};
    const OpenedBlockContent content = Content(L"setup.exe", L"", L"Setup_data");
    const Block key = RandomBytes(kKeySize, 3);
    const Block filler = RandomBytes(kHeaderBlockSize, 4);
    for (const Field& field : fields) {
        // The NUL in the last unit still counts; one more unit of text leaves the field open.
        for (const bool nulInLastUnit : {true, false}) {
            Block block(kHeaderBlockSize);
            BuildPlainBlock(content, key.data(), filler.data(), block.data());
            std::memset(block.data() + field.offset, 'A', field.size);
            if (nulInLastUnit) {
                block[field.offset + field.size - 2] = 0;
                block[field.offset + field.size - 1] = 0;
            }
            MaskOpenedBlock(block.data(), factory);
            // The digest holds either way: the refusal names the field, not the key.
            EXPECT_EQ(RefusalOf(block),
                      nulInLastUnit ? HeaderBlockRefusal::kNone : HeaderBlockRefusal::kTextWithoutEnd)
                << "field at " << field.offset;
        }
    }
}

} // namespace
