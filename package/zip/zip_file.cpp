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
    CloseHandle(handle_);
}

// A seek and a plain read rather than a read at an offset: Wine answers a read at an offset with a
// round trip to its server besides the read, one per 64 KiB piece of every unpacked file; Windows
// does the same work either way.
bool ZipFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const {
    if (count > size_ || offset > size_ - count) {
        return false;
    }
    AcquireSRWLockExclusive(&lock_);
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    bool ok = SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) != 0;
    while (ok && count > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
        DWORD read = 0;
        ok = ReadFile(handle_, buffer, piece, &read, nullptr) && read == piece;
        buffer += piece;
        count -= piece;
    }
    ReleaseSRWLockExclusive(&lock_);
    return ok;
}
