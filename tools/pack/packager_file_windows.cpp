/*
 * Implements the packager's file calls on Win32 handles. Paths pass through WindowsPath or
 * OpenPath, and Windows error codes are mapped to errno values, so callers see the same kind of
 * PackError as on POSIX. PackagerFile owns its handle; the reading functions only borrow one.
 */
#include "tools/pack/packager_file.h"

#include <cerrno>
#include <cwchar>
#include <string>

#include "tools/pack/pack_error.h"
#include "tools/pack/windows_path.h"

PackagerFile::~PackagerFile() {
    if (handle_ != kNoFile) {
        CloseHandle(handle_);
    }
}

int LastFileError() {
    // GetLastError is overwritten by later calls, so this must be called straight after the one
    // that failed.
    return ErrnoFromWindowsError(GetLastError());
}

PackagerFile OpenRegularFile(const std::string& path, uint64_t& size, const std::string& verb) {
    // Backup semantics let a folder open too, so that it is refused as a folder rather than missing.
    PackagerFile file(OpenPath(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) {
        throw FileError(verb, path, LastFileError());
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw FileError(verb, path, EISDIR);
    }
    // Pipes and consoles can be opened by path too, but only a disk file has a size to rely on.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw FileError(verb, path, EINVAL);
    }
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return file;
}

size_t ReadSome(FileHandle file, uint8_t* data, size_t size, const std::string& path) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so a request is capped at 1 GiB. Without the cap a size of 4
    // GiB would be cut to 0 and the empty read taken for the end of the file. Callers must expect
    // short reads.
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(file, data, wanted, &got, nullptr)) {
        throw FileError("read", path, LastFileError());
    }
    return got;
}

bool ReadAt(FileHandle file, uint64_t offset, uint8_t* data, size_t count) {
    while (count > 0) {
        // The offset travels in the OVERLAPPED structure as two halves: 0x100000005 becomes
        // OffsetHigh 1 and Offset 5. It is rebuilt on each round because offset moves on by the
        // bytes read.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const DWORD wanted = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        // Reading at or past the end fails or gives 0 bytes; both mean that count cannot be met.
        if (!ReadFile(file, data, wanted, &got, &at) || got == 0) {
            return false;
        }
        data += got;
        offset += got;
        count -= got;
    }
    return true;
}

void SeekTo(FileHandle file, uint64_t offset, const std::string& path) {
    LARGE_INTEGER distance = {};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, distance, nullptr, FILE_BEGIN)) {
        throw FileError("read", path, LastFileError());
    }
}

PathKind KindOfPath(const std::string& path, int* error) {
    const std::wstring wide = WindowsPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // An empty result from WindowsPath is treated as a path that cannot be looked at.
    if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        if (error != nullptr) {
            *error = LastFileError();
        }
        return PathKind::kMissing;
    }
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder
           : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? PathKind::kOther
                                                                   : PathKind::kFile;
}

bool SomethingAt(const std::string& path) {
    const std::wstring wide = WindowsPath(path);
    // The attributes are those of the link itself, so a link with a missing target still counts as
    // something.
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

PackagerFile NamelessTemporaryFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    // GetTempFileNameW creates the file; it is then opened to be deleted on close, so even a killed
    // process leaves nothing behind.
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"tnw", 0, name) == 0) {
        throw FileError("create a file in", "the temporary folder", LastFileError());
    }
    // Share mode 0 keeps others from opening the file while it is in use. TRUNCATE_EXISTING reuses
    // the file that GetTempFileNameW just created and needs write access.
    PackagerFile file(CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file.valid()) {
        // The reason is saved first because DeleteFileW may replace the last error. The deletion
        // is explicit since no handle was opened to delete the file on close.
        const int reason = LastFileError();
        DeleteFileW(name);
        throw FileError("create a file in", "the temporary folder", reason);
    }
    return file;
}

std::string FileNameOf(const std::string& path) {
    // The colon covers drive-relative paths: "C:Setup_data" gives "Setup_data". A path without any
    // separator is returned whole.
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void RemoveFile(const std::string& path) {
    // The result is ignored, so a file that is already gone or still locked passes silently.
    DeleteFileW(WindowsPath(path).c_str());
}

uint64_t SizeOfOpenFile(FileHandle file, const std::string& path) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size)) {
        throw FileError("read", path, LastFileError());
    }
    return static_cast<uint64_t>(size.QuadPart);
}
