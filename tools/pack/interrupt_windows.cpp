#include "tools/pack/interrupt.h"

#include <atomic>
#include <csignal>
#include <iterator>

#include <windows.h>

#include "tools/pack/windows_path.h"

namespace {

constexpr int kSighup = 1; // a closed console, as a closed terminal is on Linux
constexpr size_t kLongestPath = 32768;

// A pack holds at most three temporary files at once; a few spare slots cost nothing.
struct Slot {
    wchar_t path[kLongestPath];
    std::atomic<bool> used;
};
Slot g_slots[8];

std::atomic<int> g_signal{0};

constexpr char kEndMessage[] = "tarnwick-pack: interrupted; temporary files removed\n";

// Runs on the handler's own thread; the files are open with sharing for deletion, so they go as soon
// as the process's handles close.
[[noreturn]] void RemoveFilesAndEnd(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.used.load(std::memory_order_acquire)) {
            DeleteFileW(slot.path);
        }
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kEndMessage, sizeof kEndMessage - 1, &written, nullptr);
    ExitProcess(static_cast<UINT>(128 + signal));
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        // The console goes away, and the process with it once this returns: nothing can wait.
        RemoveFilesAndEnd(kSighup);
    }
    int expected = 0;
    if (!g_signal.compare_exchange_strong(expected, SIGINT)) {
        RemoveFilesAndEnd(expected);
    }
    return TRUE;
}

} // namespace

void InstallInterruptHandlers() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int PendingInterrupt() {
    return g_signal.load();
}

void ThrowIfInterrupted() {
    if (const int signal = g_signal.load()) {
        throw Interrupted(signal);
    }
}

void EndIfInterrupted() {
    if (const int signal = g_signal.load()) {
        RemoveFilesAndEnd(signal);
    }
}

int RegisterTemporaryPath(const std::string& path) {
    const std::wstring wide = WindowsPath(path);
    if (wide.empty() || wide.size() >= kLongestPath) {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
        Slot& slot = g_slots[i];
        if (!slot.used.load()) {
            wide.copy(slot.path, wide.size());
            slot.path[wide.size()] = L'\0';
            slot.used.store(true, std::memory_order_release); // the path is whole before it counts
            return i;
        }
    }
    return -1;
}

void UnregisterTemporaryPath(int slot) {
    if (slot >= 0) {
        g_slots[slot].used.store(false);
    }
}
