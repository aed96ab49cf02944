// Benchmark builds only, never shipped: every launch phase is stamped with the system clock that the
// benchmark's probe and recorder also read, and at exit the stamps are written beside the executable
// as "<executable>.phases", one "index filetime" line per phase that was reached.
#include "package/launch_phases.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

constexpr size_t kPhaseCount = static_cast<size_t>(LaunchPhase::kCount);
// Phases are stamped on three threads; 0 means "not reached".
std::array<std::atomic<uint64_t>, kPhaseCount> g_stamps{};

uint64_t Now() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

void WriteStamps() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return;
    }
    path.resize(length);
    path += L".phases";
    std::string text;
    for (size_t phase = 0; phase < kPhaseCount; ++phase) {
        const uint64_t stamp = g_stamps[phase].load(std::memory_order_acquire);
        if (stamp != 0) {
            char line[48];
            std::snprintf(line, sizeof(line), "%zu %llu\n", phase, static_cast<unsigned long long>(stamp));
            text += line;
        }
    }
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

void MarkLaunchPhase(LaunchPhase phase) {
    g_stamps[static_cast<size_t>(phase)].store(Now(), std::memory_order_release);
    if (phase == LaunchPhase::kExit) {
        WriteStamps();
    }
}
