#pragma once
// Random access to the bytes of an archive. The directory reader sees the archive only through this,
// so it stays free of any platform header; the Windows file behind it lives in zip_file.h.
#include <cstddef>
#include <cstdint>

class ZipByteSource {
  public:
    virtual uint64_t Size() const = 0;
    // Reads exactly count bytes at offset; false when the range passes the end or the read fails.
    virtual bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const = 0;

  protected:
    ZipByteSource() = default;
    ~ZipByteSource() = default;
};
