#pragma once
// Positioned reads of an open file, the packager's counterpart of the launcher's ZipFile, so that a
// .zip is read through the launcher's own reader.
#include <cstddef>
#include <cstdint>

#include "package/file_io.h"
#include "package/zip/zip_byte_source.h"

class OpenFileSource final : public ZipByteSource {
  public:
    // file stays the caller's; size is the file's.
    OpenFileSource(FileHandle file, uint64_t size) : file_(file), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const override;

  private:
    const FileHandle file_;
    const uint64_t size_;
};
