// Fuzzes the opened-block checks two ways, chosen by the first input byte:
//  - raw: the input is an opened block as the RSA operation might yield it; the checks must simply
//    survive it (nothing read outside the block);
//  - built: the input is a plain opened block, masked here by the writing steps, optionally with one
//    byte changed afterwards. Then the verdict is known: an unchanged block is accepted exactly when
//    all three text fields hold a NUL, with every field read back as written; a change anywhere but
//    byte 0 is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "package/data_file.h"
#include "package/name_compare.h"
#include "package/opened_block.h"
#include "package/opened_block_writer.h"

namespace {

using namespace DataFile;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::optional<std::wstring> FieldText(const uint8_t* block, size_t offset, size_t size) {
    std::wstring text;
    for (size_t i = 0; i < size; i += 2) {
        const wchar_t unit = static_cast<wchar_t>(block[offset + i] | (block[offset + i + 1] << 8));
        if (unit == 0) {
            return text;
        }
        text.push_back(unit);
    }
    return std::nullopt;
}

std::wstring SwapAsciiCase(std::wstring text) {
    for (wchar_t& unit : text) {
        if ((unit >= L'a' && unit <= L'z') || (unit >= L'A' && unit <= L'Z')) {
            unit ^= 0x20;
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const EngineFactory factory;
    if (size == 0) {
        return 0;
    }
    const bool built = (data[0] & 1) != 0;
    ++data;
    --size;
    uint8_t block[kHeaderBlockSize] = {};
    std::memcpy(block, data, size < kHeaderBlockSize ? size : kHeaderBlockSize);

    PackageHeader header;
    std::wstring storedName;
    HeaderBlockRefusal refusal = HeaderBlockRefusal::kNone;
    if (!built) {
        if (UnmaskOpenedBlock(block, &factory, header, storedName, refusal)) {
            Require(DataFileNamesMatch(storedName, SwapAsciiCase(storedName)));
        }
        return 0;
    }

    uint8_t plain[kHeaderBlockSize];
    std::memcpy(plain, block, sizeof(block));
    MaskOpenedBlock(block, factory);
    // Two bytes after the block choose a position and a change.
    size_t changed = SIZE_MAX;
    if (size >= kHeaderBlockSize + 2 && data[kHeaderBlockSize + 1] != 0) {
        changed =
            (static_cast<size_t>(data[kHeaderBlockSize]) * 4 + data[kHeaderBlockSize + 1]) % kHeaderBlockSize;
        block[changed] ^= data[kHeaderBlockSize + 1];
    }

    const bool accepted = UnmaskOpenedBlock(block, &factory, header, storedName, refusal) != nullptr;
    Require(accepted == (refusal == HeaderBlockRefusal::kNone));
    if (changed != SIZE_MAX && changed != 0) {
        Require(!accepted);
        return 0;
    }
    const std::optional<std::wstring> program = FieldText(plain, kProgramOffset, kProgramSize);
    const std::optional<std::wstring> arguments = FieldText(plain, kArgumentsOffset, kArgumentsSize);
    const std::optional<std::wstring> name = FieldText(plain, kNameOffset, kNameSize);
    Require(accepted == (program && arguments && name));
    if (accepted) {
        uint64_t length = 0;
        std::memcpy(&length, plain + kPayloadLengthOffset, sizeof(length)); // little-endian host
        Require(header.program == *program && header.arguments == *arguments && storedName == *name);
        Require(header.payloadLength == length);
        Require(std::memcmp(header.payloadDigest, plain + kPayloadDigestOffset, kDigestSize) == 0);
        Require(DataFileNamesMatch(storedName, SwapAsciiCase(storedName)));
        Require(!DataFileNamesMatch(storedName, storedName + L"x"));
    }
    return 0;
}
