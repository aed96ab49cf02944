#pragma once
// Progress of one long task on stderr. On a terminal, a bar redrawn in place; otherwise (a CI log, a
// file) a plain line at most every few seconds, so a long run is not silent and a short one prints
// nothing. Quiet mode (--quiet) turns both off for the whole process.
#include <chrono>
#include <cstdint>
#include <string>

class Progress {
  public:
    // total 0: the amount of work is unknown; the task is only shown to be running.
    Progress(std::string task, uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Advance(uint64_t done);

    static void SetQuiet(bool quiet);

  private:
    using Clock = std::chrono::steady_clock;

    std::string task_;
    uint64_t total_;
    int shownPermille_ = -1;
    bool terminal_;
    bool enabled_;
    Clock::time_point started_;
    Clock::time_point lastLine_;
};
