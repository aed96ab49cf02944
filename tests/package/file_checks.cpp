/*
 * Gives tests scratch folders, snapshots of folder content and file times, and reproducible data.
 * ReadFolderTree loads each file below a folder into a map that can be compared as a whole; a file
 * that fails to open or read becomes empty text there, not an error.
 */
#include "file_checks.h"

#include "tests/common/folder_walk.h"
#include "win32/work_folder.h"

namespace {

std::string ReadWholeFile(const std::wstring& path, DWORD size) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string content(size, '\0');
    DWORD read = 0;
    ReadFile(file, content.data(), size, &read, nullptr);
    CloseHandle(file);
    // read is 0 when the open or the read fails, so the text ends up empty; a file shorter than
    // size loses the zero padding.
    content.resize(read);
    return content;
}

} // namespace

std::wstring MakeScratchFolder(const std::wstring& prefix) {
    wchar_t temp[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, temp) == 0) {
        return {};
    }
    const std::wstring folder = JoinPath(temp, prefix + MakeGuidName());
    return CreateDirectoryW(folder.c_str(), nullptr) ? folder : std::wstring();
}

FolderTree ReadFolderTree(const std::wstring& folder) {
    FolderTree tree;
    // Folders are keyed with a trailing '\\' and map to an empty text.
    WalkFolder(folder, [&](const std::wstring& relative, const WIN32_FIND_DATAW& entry) {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            tree[relative + L"\\"] = "";
        } else {
            tree[relative] = ReadWholeFile(folder + L"\\" + relative, entry.nFileSizeLow);
        }
    });
    return tree;
}

bool ReadFileTimes(const std::wstring& path, FILETIME& created, FILETIME& accessed, FILETIME& written) {
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool read = GetFileTime(file, &created, &accessed, &written) != 0;
    CloseHandle(file);
    return read;
}

bool KeepsCreationTimes(const std::wstring& folder) {
    const std::wstring path = folder + L"\\creation-time-probe";
    const FILETIME created = Ticks(125000000000000000ull);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME readBack = {};
    // A failed create also ends as false, since SetFileTime refuses the invalid handle.
    const bool kept = SetFileTime(file, &created, nullptr, nullptr) &&
                      GetFileTime(file, &readBack, nullptr, nullptr) &&
                      CompareFileTime(&readBack, &created) == 0;
    CloseHandle(file);
    // The delete must follow the close: the handle shares nothing, so deleting earlier would fail.
    DeleteFileW(path.c_str());
    return kept;
}

FILETIME Ticks(uint64_t ticks) {
    // The first cast keeps the low 32 bits: 0x100000002 becomes low 2, high 1.
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::string Pattern(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Wraps modulo 2^32, so equal seeds give equal bytes. The low bits repeat quickly, the top
        // byte does not: seed 1 becomes 0x41C67EA6 and yields 0x41.
        seed = seed * 1103515245u + 12345u;
        data[i] = static_cast<char>(seed >> 24);
    }
    return data;
}
