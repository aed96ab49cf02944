#include "tools/pack/progress.h"

#include <cstdio>
#include <unistd.h>

Progress::Progress(std::string task, uint64_t total)
    : task_(std::move(task)), total_(total), enabled_(isatty(STDERR_FILENO) != 0)
{
    Advance(0);
}

Progress::~Progress()
{
    if (enabled_ && shown_ >= 0) {
        std::fprintf(stderr, "\r%s: done\033[K\n", task_.c_str());
    }
}

void Progress::Advance(uint64_t done)
{
    if (!enabled_) {
        return;
    }
    const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
    if (percent != shown_) {
        shown_ = percent;
        std::fprintf(stderr, "\r%s: %d%%", task_.c_str(), percent);
        std::fflush(stderr);
    }
}
