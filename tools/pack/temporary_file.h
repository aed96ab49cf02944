#pragma once
// A uniquely named file in the folder of a target path (".NAME.XXXXXX"), removed when this object
// goes away unless it was committed onto the target. Keeping it beside the target makes the final
// step atomic and leaves no half-written target behind on any failure; while it exists its path is
// registered for removal when an interruption ends the process at once (interrupt.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/file_io.h"

class TemporaryFile {
  public:
    // Who may read the file once committed: a private key is its owner's alone (mode 0600 on Linux,
    // a DACL with the owner only on Windows), from the moment the file is created.
    enum class Readers { kAnyone, kOwnerOnly };

    explicit TemporaryFile(const std::string& target, Readers readers = Readers::kAnyone);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    FileHandle handle() const { return file_; }
    const std::string& path() const { return path_; }

    // Writes all of data at the current position; FileError naming this file on failure.
    void Write(const uint8_t* data, size_t size);
    uint64_t Position() const;
    void Seek(uint64_t offset);
    // Ends the file at the current position.
    void Truncate();

    // Flushes the file to disk and renames it onto the target, replacing what was there.
    void Commit();

    // Flushes it and gives it the target's name, which must not exist yet (no key is ever replaced).
    void CommitAsNew();

  private:
    // usualMode: the Linux mode (before the umask) when anyone may read the file.
    void Flush(unsigned usualMode);

    std::string target_;
    std::string path_;
    Readers readers_;
    FileHandle file_ = kNoFile;
    int slot_ = -1;
};
