#pragma once
// An owned POSIX file descriptor, closed when this object goes away; -1 holds nothing.
#include <cstdint>
#include <string>

#include <unistd.h>

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The file at path opened for reading; a PackError naming path and the reason when it cannot be
// opened or is not a regular file. size is its size.
Descriptor OpenRegularFile(const std::string& path, uint64_t& size);
