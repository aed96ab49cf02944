/*
 * Makes uniquely named folders under the temporary path, loads a folder's whole content into
 * memory for comparison, and reads or probes file times. ReadFolderTree hands an empty map to
 * ReadInto, which fills it by calling itself for each subfolder. KeepsCreationTimes leaves no
 * probe file behind, whereas a folder from MakeScratchFolder stays until its caller removes it.
 * Nothing is shared between calls.
 */
#include "file_checks.h"

#include "app/work_folder.h"

namespace {

// The prefix is the path relative to the starting folder, either empty or ending in a backslash,
// so names can be appended directly. A file b.txt inside sub gets the key "sub\b.txt".
void ReadInto(const std::wstring& folder, const std::wstring& prefix, FolderTree& tree) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        // FindFirstFileW also lists the folder itself and its parent; following them would recurse
        // without end.
        if (name == L"." || name == L"..") {
            continue;
        }
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // The trailing backslash marks the key as a folder, so an empty folder still appears
            // in the tree and differs from an empty file of that name.
            tree[prefix + name + L"\\"] = "";
            ReadInto(folder + L"\\" + name, prefix + name + L"\\", tree);
            continue;
        }
        const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        std::string content(entry.nFileSizeLow, '\0');
        DWORD read = 0;
        ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
        CloseHandle(file);
        tree[prefix + name] = content.substr(0, read);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

} // namespace

std::wstring MakeScratchFolder(const std::wstring& prefix) {
    wchar_t temp[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, temp) == 0) {
        return {};
    }
    const std::wstring folder = JoinPath(temp, prefix + MakeGuidName());
    // CreateDirectoryW fails on an existing name, so a non-empty result is a folder made by this
    // call. An empty string means failure.
    return CreateDirectoryW(folder.c_str(), nullptr) ? folder : std::wstring();
}

FolderTree ReadFolderTree(const std::wstring& folder) {
    FolderTree tree;
    ReadInto(folder, L"", tree);
    return tree;
}

bool ReadFileTimes(const std::wstring& path, FILETIME& created, FILETIME& accessed, FILETIME& written) {
    // Asking for attribute access only is enough for GetFileTime, and the content is never read.
    // If the open fails, the three outputs keep their old values.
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
    // FILETIME counts 100 ns steps from 1601, which puts this value in 1997. A file system that
    // ignores the request would report the present time instead and fail the comparison.
    const FILETIME created = Ticks(125000000000000000ull);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME readBack = {};
    const bool kept = SetFileTime(file, &created, nullptr, nullptr) &&
                      GetFileTime(file, &readBack, nullptr, nullptr) &&
                      CompareFileTime(&readBack, &created) == 0;
    CloseHandle(file);
    DeleteFileW(path.c_str());
    return kept;
}

// The cast keeps the low 32 bits and the shift supplies the high ones: 0x100000002 becomes low 2,
// high 1.
FILETIME Ticks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::string Pattern(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a given seed yields the same bytes on every
        // run. The top byte is used because the low bits of such a generator repeat quickly. Seed
        // 0 starts with the bytes 0x00, 0xD3.
        seed = seed * 1103515245u + 12345u;
        data[i] = static_cast<char>(seed >> 24);
    }
    return data;
}
