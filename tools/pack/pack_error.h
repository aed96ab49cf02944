#pragma once
// Refusals of the packager, shown on stderr, one line each (a message may hold several lines, one per
// problem found). The exit status tells them apart: 1 when the work failed, 2 for a wrong command line.
#include <stdexcept>
#include <string>

class PackError : public std::runtime_error {
  public:
    explicit PackError(const std::string& message) : std::runtime_error(message) {}
};

// The command line is wrong: nothing was tried. Shown with a pointer to the command's --help.
class UsageError : public PackError {
  public:
    explicit UsageError(const std::string& message) : PackError(message) {}
};

// "cannot VERB PATH: REASON", the reason being the system's text for errno (strerror).
PackError FileError(const std::string& verb, const std::string& path, int error);
