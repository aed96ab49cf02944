#include "win32/module_paths.h"

#include <vector>

#include <windows.h>

namespace {
constexpr uint32_t kFirstCapacity = 32;
constexpr uint32_t kCapacityLimit = 65536;

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W (Windows 11, and Windows 10 from its 2022 updates) gives SYSTEM a folder of its own,
// C:\Windows\SystemTemp, instead of C:\Windows\Temp, where every user may create entries; for
// everyone else it is GetTempPathW. Looked up at run time: older systems lack it.
GetTempPathFunction FindGetTempPath2W() {
    return reinterpret_cast<GetTempPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
}
} // namespace

uint32_t GetModulePath(std::wstring& modulePath) {
    for (uint32_t capacity = kFirstCapacity;;) {
        std::vector<wchar_t> buffer(capacity + 1, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity + 1);
        // Read before anything else can change the last error.
        const DWORD error = GetLastError();
        const bool done = length < capacity + 1 || error != ERROR_INSUFFICIENT_BUFFER;
        capacity *= 2;
        if (done || capacity >= kCapacityLimit) {
            modulePath.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
            return done ? length : 0;
        }
    }
}

uint32_t GetTempFolder(std::wstring& tempPath) {
    const GetTempPathFunction found = FindGetTempPath2W();
    const GetTempPathFunction getTempPath = found != nullptr ? found : GetTempPathW;
    const DWORD needed = getTempPath(0, nullptr);
    if (needed == 0) {
        tempPath.clear();
        return 0;
    }
    std::vector<wchar_t> buffer(needed, L'\0');
    const DWORD length = getTempPath(needed, buffer.data());
    tempPath.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
    return length;
}
