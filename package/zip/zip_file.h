#pragma once
// The archive file, read through a duplicate of the caller's handle. Each read sets the file pointer
// and reads, so any number of streams, on any thread, can read: each reading thread through a handle
// of its own, a new open of the same file made from the handle (ReOpenFile, no name is looked up), so
// threads read side by side; where the system gives none, through the duplicate under one lock. The
// caller must not move the pointer of its own handle while the archive is open.
#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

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
    // This thread's own handle, made on its first read; INVALID_HANDLE_VALUE when there is none.
    HANDLE ThreadHandle() const;
    const HANDLE handle_;
    const uint64_t size_;
    mutable SRWLOCK lock_ = SRWLOCK_INIT; // reads through handle_
    // Thread ID and its handle (INVALID_HANDLE_VALUE: none could be made). A thread ID the system
    // gives again after its thread ended takes that handle over: never two threads at once.
    mutable std::vector<std::pair<DWORD, HANDLE>> threadHandles_;
    mutable SRWLOCK threadHandlesLock_ = SRWLOCK_INIT;
};
