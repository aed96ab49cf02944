#pragma once
// Depth-first walk over everything below a folder, for tests and test programs: calls
// visit(relativePath, entry) for each entry, a folder before its content; "." and ".." are not
// reported. relativePath uses '\' and is empty for root itself (which is not reported).
#include <windows.h>

#include <string>

template <typename Visit>
void WalkFolder(const std::wstring& root, Visit&& visit, const std::wstring& relative = std::wstring()) {
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        visit(path, entry);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            WalkFolder(root, visit, path);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}
