/*
 * Runs a command line with popen, gathers its stdout until end of file, then lets the status from
 * pclose decide whether that text counts.
 */
#include "shell_command.h"

#include <cstdio>

std::string Shell(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "(failed)";
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    return pclose(pipe) == 0 ? text : "(failed)";
}

std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}
