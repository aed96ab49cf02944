#include "tools/pack/interrupt.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A pack holds at most three temporary files at once; a few spare slots cost nothing.
struct Slot {
    char path[PATH_MAX];
    volatile sig_atomic_t used;
};
Slot g_slots[8];

volatile sig_atomic_t g_signal = 0;

constexpr char kEndMessage[] = "tarnwick-pack: interrupted; temporary files removed\n";

// Only async-signal-safe calls here: unlink, write and _exit.
[[noreturn]] void RemoveFilesAndEnd(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.used) {
            unlink(slot.path);
        }
    }
    if (write(STDERR_FILENO, kEndMessage, sizeof kEndMessage - 1) < 0) {
        // nothing more to tell
    }
    _exit(128 + signal);
}

void OnSignal(int signal) {
    if (g_signal == 0) {
        g_signal = signal;
        return;
    }
    RemoveFilesAndEnd(signal);
}

} // namespace

void InstallInterruptHandlers() {
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        sigaddset(&action.sa_mask, signal); // one handler at a time
    }
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

int PendingInterrupt() {
    return g_signal;
}

void ThrowIfInterrupted() {
    if (g_signal != 0) {
        throw Interrupted(g_signal);
    }
}

void EndIfInterrupted() {
    if (g_signal != 0) {
        RemoveFilesAndEnd(g_signal);
    }
}

int RegisterTemporaryPath(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
        Slot& slot = g_slots[i];
        if (!slot.used) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            std::atomic_signal_fence(std::memory_order_seq_cst); // the path is whole before it counts
            slot.used = 1;
            return i;
        }
    }
    return -1;
}

void UnregisterTemporaryPath(int slot) {
    if (slot >= 0) {
        g_slots[slot].used = 0;
    }
}
