#include "package/payload_contents.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "package/zip/zip_byte_source.h"
#include "package/zip/zip_directory.h"
#include "package/zip/zip_tree.h"

namespace {

// A multiple of the 16-byte keystream block, so that a window starts on a block.
constexpr size_t kWindowSize = 16384;
constexpr size_t kBlockSize = 16;

// The plain payload at any offset: each read loads the window it falls in, decrypted from that
// window's own keystream block on.
class DecryptedPayload final : public ZipByteSource {
  public:
    DecryptedPayload(HANDLE file, uint64_t length, const AES_DRBG& generator)
        : file_(file), length_(length), keystream_(generator), firstCounter_(generator.counter),
          window_(kWindowSize) {}

    uint64_t Size() const override { return length_; }

    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const override {
        if (count > length_ || offset > length_ - count) {
            return false;
        }
        while (count != 0) {
            const uint64_t start = offset - offset % kWindowSize;
            if (!Load(start)) {
                return false;
            }
            const size_t within = static_cast<size_t>(offset - start);
            const size_t piece = std::min(count, windowBytes_ - within);
            std::memcpy(buffer, window_.data() + within, piece);
            buffer += piece;
            offset += piece;
            count -= piece;
        }
        return true;
    }

  private:
    bool Load(uint64_t start) const {
        if (loaded_ && windowStart_ == start) {
            return true;
        }
        loaded_ = false;
        const auto bytes = static_cast<DWORD>(std::min<uint64_t>(kWindowSize, length_ - start));
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(DataFile::kHeaderBlockSize + start);
        DWORD read = 0;
        if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) ||
            !ReadFile(file_, window_.data(), bytes, &read, nullptr) || read != bytes) {
            return false;
        }
        keystream_.counter = firstCounter_ + start / kBlockSize;
        keystream_.XorKeystream(window_.data(), static_cast<int32_t>(bytes));
        windowStart_ = start;
        windowBytes_ = bytes;
        loaded_ = true;
        return true;
    }

    const HANDLE file_;
    const uint64_t length_;
    mutable AES_DRBG keystream_;
    const uint64_t firstCounter_;
    mutable std::vector<uint8_t> window_;
    mutable uint64_t windowStart_ = 0;
    mutable size_t windowBytes_ = 0;
    mutable bool loaded_ = false;
};

} // namespace

std::optional<PayloadContents> ReadPayloadContents(HANDLE dataFile, const PackageHeader& header,
                                                   const AES_DRBG& generator) {
    const DecryptedPayload payload(dataFile, header.payloadLength, generator);
    const ZipDirectoryResult directory = ReadZipDirectory(payload);
    if (!directory) {
        return std::nullopt;
    }
    const std::optional<ZipTree> tree = ZipTree::Build(*directory);
    if (!tree) {
        return std::nullopt;
    }
    // Every node but the root is an entry unpacking creates.
    return PayloadContents{DeclaredFileBytes(*directory, *tree), tree->NodeCount() - 1};
}
