#pragma once
// The archive file, read through a duplicate of the caller's handle. Each read sets the file pointer
// and reads under one lock, so any number of streams, on any thread, can read through the one
// handle; the caller must not move the pointer of its own handle while the archive is open.
#include <windows.h>

#include <memory>

#include "package/zip/zip_byte_source.h"

class ZipFile final : public ZipByteSource {
  public:
    // Reads through a duplicate of an open handle, which must allow reading; the caller keeps its own.
    // nullptr when the handle cannot be duplicated or the file's size cannot be read.
    static std::unique_ptr<ZipFile> OpenHandle(HANDLE file);
    ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const override;

  private:
    ZipFile(HANDLE handle, uint64_t size) : handle_(handle), size_(size) {}
    // Takes ownership of handle, closing it when its size cannot be read.
    static std::unique_ptr<ZipFile> Adopt(HANDLE handle);
    const HANDLE handle_;
    const uint64_t size_;
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
};
