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

bool ZipFile::ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const {
    if (count > size_ || offset > size_ - count) {
        return false;
    }
    while (count > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(offset);
        position.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        if (!ReadFile(handle_, buffer, piece, &read, &position) || read != piece) {
            return false;
        }
        buffer += piece;
        offset += piece;
        count -= piece;
    }
    return true;
}
