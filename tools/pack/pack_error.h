#pragma once
// A refusal of the packager: one line for the user, shown on stderr; the exit status is non-zero.
#include <stdexcept>
#include <string>

class PackError : public std::runtime_error {
public:
    explicit PackError(const std::string& message) : std::runtime_error(message) {}
};
