#include "package/zip/zip_file.h"

#include <algorithm>

std::unique_ptr<ZipFile> ZipFile::Adopt(HANDLE handle) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::unique_ptr<ZipFile>(new ZipFile(handle, static_cast<uint64_t>(size.QuadPart)));
}

std::unique_ptr<ZipFile> ZipFile::OpenHandle(HANDLE file) {
    HANDLE own = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, file, process, &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return Adopt(own);
}

ZipFile::~ZipFile() {
    for (const auto& [thread, handle] : threadHandles_) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    CloseHandle(handle_);
}

namespace {

// More reading threads than this share the one handle under its lock.
constexpr size_t kMaxThreadHandles = 16;

// A seek and a plain read rather than a read at an offset: Wine answers a read at an offset with a
// round trip to its server besides the read, one per 64 KiB piece of every unpacked file; Windows
// does the same work either way.
bool SeekAndRead(HANDLE file, uint64_t offset, uint8_t* buffer, size_t count) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    bool ok = SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
    while (ok && count > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
        DWORD read = 0;
        ok = ReadFile(file, buffer, piece, &read, nullptr) && read == piece;
        buffer += piece;
        count -= piece;
    }
    return ok;
}

} // namespace

HANDLE ZipFile::ThreadHandle() const {
    const DWORD thread = GetCurrentThreadId();
    AcquireSRWLockShared(&threadHandlesLock_);
    for (const auto& [owner, handle] : threadHandles_) {
        if (owner == thread) {
            ReleaseSRWLockShared(&threadHandlesLock_);
            return handle;
        }
    }
    const bool full = threadHandles_.size() >= kMaxThreadHandles;
    ReleaseSRWLockShared(&threadHandlesLock_);
    if (full) {
        return INVALID_HANDLE_VALUE;
    }
    // Whoever holds the file may write to it and delete it: this reader shares all of that.
    const HANDLE own =
        ReOpenFile(handle_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    AcquireSRWLockExclusive(&threadHandlesLock_);
    try {
        threadHandles_.emplace_back(thread, own);
    } catch (...) {
        ReleaseSRWLockExclusive(&threadHandlesLock_);
        if (own != INVALID_HANDLE_VALUE) {
            CloseHandle(own);
        }
        return INVALID_HANDLE_VALUE;
    }
    ReleaseSRWLockExclusive(&threadHandlesLock_);
    return own;
}

bool ZipFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const {
    if (count > size_ || offset > size_ - count) {
        return false;
    }
    const HANDLE own = ThreadHandle();
    if (own != INVALID_HANDLE_VALUE) {
        return SeekAndRead(own, offset, buffer, count);
    }
    AcquireSRWLockExclusive(&lock_);
    const bool ok = SeekAndRead(handle_, offset, buffer, count);
    ReleaseSRWLockExclusive(&lock_);
    return ok;
}
