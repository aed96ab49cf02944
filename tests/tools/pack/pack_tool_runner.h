#pragma once
// Running the tarnwick-pack executable as a user does, for the pack tool's test files.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

struct Outcome {
    int status = -1; // exit status, or 128 + the signal that ended the process
    std::string out;
    std::string err;

    size_t ErrLines() const;
};

std::string ReadText(const std::filesystem::path& path);

// Whether the tool under test is tarnwick-pack.exe under Wine (TARNWICK_PACK_EXE and
// TARNWICK_WINEPREFIX set) rather than the Linux packager. The same cases run against both; the few
// that only one system has (signals, file modes, symbolic links, another user) are skipped with
// the reason, and their Windows counterparts are tested apart.
bool ToolIsWindowsBuild();

// Runs the tool to its end, without a terminal (its own session, stdin /dev/null); stdout and
// stderr go through files in folder. unprivileged: root reads
// every file whatever its mode, so for a run that must meet an unreadable file, root runs the tool
// as nobody.
Outcome RunTool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                bool unprivileged = false);

// Starts the tool with stdout and stderr in folder and returns its process id; FinishTool waits.
pid_t StartTool(const std::vector<std::string>& args, const std::filesystem::path& folder);
Outcome FinishTool(pid_t pid, const std::filesystem::path& folder);

void Touch(const std::filesystem::path& path, const std::string& text, time_t modified);

// Names in folder (not below it), sorted.
std::vector<std::string> FolderListing(const std::filesystem::path& folder);
