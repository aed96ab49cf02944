#pragma once
// A one-line percentage on stderr, shown only when stderr is a terminal.
#include <cstdint>
#include <string>

class Progress {
public:
    Progress(std::string task, uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Advance(uint64_t done);

private:
    std::string task_;
    uint64_t total_;
    int shown_ = -1;
    bool enabled_;
};
