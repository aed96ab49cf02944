#pragma once
// A uniquely named file in the folder of a target path (".NAME.XXXXXX"), removed when this object
// goes away unless it was committed onto the target. Keeping it beside the target makes the final
// step atomic and leaves no half-written target behind on any failure; while it exists its path is
// registered for removal by a second interrupting signal.
#include <string>
#include <sys/types.h>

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

    // Gives the file mode, flushes it and links it to target, which must not exist yet (no key is ever
    // replaced). The temporary name goes when this object does.
    void CommitAsNew(mode_t mode);

  private:
    void Flush(mode_t mode);

    std::string target_;
    std::string path_;
    int fd_ = -1;
    int slot_ = -1;
};
