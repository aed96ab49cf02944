#pragma once
// The floor the removal is measured against: what a plain program does, by path, with no handle
// held and nothing checked. Windows only.
#include <string>

#include <windows.h>

// Removes folder and everything below it, depth first; true when all of it went.
inline bool RemoveTreeByPath(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    bool removed = true;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring child = folder + L"\\" + name;
            removed &= (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? RemoveTreeByPath(child)
                           : DeleteFileW(child.c_str()) != 0;
        } while (FindNextFileW(search, &entry) != 0);
        FindClose(search);
    }
    return RemoveDirectoryW(folder.c_str()) != 0 && removed;
}
