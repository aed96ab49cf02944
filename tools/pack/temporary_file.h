#pragma once
// A uniquely named file in the folder of a target path (".NAME.XXXXXX"), removed when this object
// goes away unless Commit renamed it onto the target. Keeping it beside the target makes the
// rename atomic and leaves no half-written target behind on any failure.
#include <string>

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Gives the file the usual mode (umask applied), flushes it to disk and renames it to target.
    void Commit();

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
};
