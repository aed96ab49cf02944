/*
 * Reads the launcher's own path and the temp folder from Windows, returning the length, or 0 on
 * failure. GetModulePath has to guess a size and grow it, while GetTempFolder asks for the size
 * first.
 */
#include "app/module_paths.h"

#include <vector>

#include <windows.h>

namespace {
constexpr uint32_t kFirstCapacity = 32;
constexpr uint32_t kCapacityLimit = 65536;
} // namespace

uint32_t GetModulePath(std::wstring& modulePath) {
    for (uint32_t capacity = kFirstCapacity;;) {
        std::vector<wchar_t> buffer(capacity + 1, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity + 1);
        // Read before anything else can change the last error.
        const DWORD error = GetLastError();
        const bool done = length < capacity + 1 || error != ERROR_INSUFFICIENT_BUFFER;
        capacity *= 2;
        // Capacities 32, 64 and so on up to 32768 are tried; the next doubling reaches 65536 and
        // gives up, returning 0 with the cut-off path in modulePath.
        if (done || capacity >= kCapacityLimit) {
            modulePath.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
            return done ? length : 0;
        }
    }
}

uint32_t GetTempFolder(std::wstring& tempPath) {
    const DWORD needed = GetTempPathW(0, nullptr);
    if (needed == 0) {
        tempPath.clear();
        return 0;
    }
    // The size asked for already counts the terminating null.
    std::vector<wchar_t> buffer(needed, L'\0');
    const DWORD length = GetTempPathW(needed, buffer.data());
    tempPath.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
    return length;
}
