#pragma once
// Commands run through the shell to their end, for checks against other tools (openssl, python3).
#include <filesystem>
#include <string>

// Runs a shell command; its stdout, or "(failed)" when it could not start or exited with another status
// than 0.
std::string Shell(const std::string& command);

// path in single quotes, for a command line.
std::string Quoted(const std::filesystem::path& path);
