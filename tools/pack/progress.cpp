/*
 * Shows how far a task has come on stderr, as a bar on a terminal and as timed lines elsewhere.
 * The constructor fixes the mode and calls Advance(0), which draws the bar at once but prints no
 * line yet, as the interval has only begun. Quiet mode is read at construction, so SetQuiet
 * affects only objects made later.
 */
#include "tools/pack/progress.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

bool g_quiet = false;

constexpr int kBarWidth = 30;
constexpr std::chrono::seconds kLineInterval(5);

} // namespace

void Progress::SetQuiet(bool quiet) {
    g_quiet = quiet;
}

Progress::Progress(std::string task, uint64_t total)
    : task_(std::move(task)), total_(total), terminal_(isatty(STDERR_FILENO) != 0), enabled_(!g_quiet),
      started_(Clock::now()), lastLine_(started_) {
    Advance(0);
}

Progress::~Progress() {
    // Not while an error or an interruption unwinds: "done" would be a lie before it.
    if (enabled_ && terminal_ && shownPermille_ >= 0 && std::uncaught_exceptions() == 0) {
        std::fprintf(stderr, "\r%s: done\033[K\n", task_.c_str());
    }
}

void Progress::Advance(uint64_t done) {
    if (!enabled_) {
        return;
    }
    // In thousandths, with done capped at total: 1 of 3 gives 333, which draws 9 of 30 marks and
    // 33%. The product fits 64 bits for totals up to about 1.8e16.
    const int permille = total_ == 0 ? 0 : static_cast<int>((done > total_ ? total_ : done) * 1000 / total_);
    if (terminal_) {
        // Redraws only on a visible step; with an unknown total the value stays 0, so "working..."
        // is written once.
        if (permille == shownPermille_) {
            return;
        }
        shownPermille_ = permille;
        if (total_ == 0) {
            std::fprintf(stderr, "\r%s: working...", task_.c_str());
        } else {
            const int filled = permille * kBarWidth / 1000;
            std::fprintf(stderr, "\r%s [%s%s] %3d%%", task_.c_str(), std::string(filled, '#').c_str(),
                         std::string(kBarWidth - filled, '.').c_str(), permille / 10);
        }
        std::fflush(stderr);
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - lastLine_ < kLineInterval) {
        return;
    }
    lastLine_ = now;
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - started_).count();
    if (total_ == 0) {
        std::fprintf(stderr, "%s: still working (%lld s)\n", task_.c_str(), seconds);
    } else {
        std::fprintf(stderr, "%s: %d%% (%lld s)\n", task_.c_str(), permille / 10, seconds);
    }
    std::fflush(stderr);
}
