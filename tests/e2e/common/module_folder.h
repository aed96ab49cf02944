/*
 * Asks Windows for the running program's own path, and cuts a path before its last slash or
 * backslash, giving an empty string without one.
 */
#pragma once
#include <windows.h>

#include <string>

inline std::wstring ModulePath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

inline std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
