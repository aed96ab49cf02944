/*
 * Serves bounds-checked reads from a view without copying the bytes, so their owner must outlive
 * the source.
 */
#pragma once
// An archive held in memory, for the native tests and the fuzzer.
#include <cstring>
#include <string_view>

#include "package/zip/zip_byte_source.h"

class MemorySource final : public ZipByteSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const override {
        // Subtracting avoids overflow in offset + count: with 10 bytes and count 4, offset 6
        // passes and 7 fails.
        if (count > bytes_.size() || offset > bytes_.size() - count) {
            return false;
        }
        if (count > 0) {
            std::memcpy(buffer, bytes_.data() + offset, count);
        }
        return true;
    }

  private:
    const std::string_view bytes_;
};
