#pragma once
// Files as the packager opens them, with the same calls on Linux and Windows. Paths are UTF-8; on
// Windows they are opened as \\?\ paths, so neither their length nor their names are an obstacle.
// Failures carry an errno value on both systems (a Windows error is mapped to the nearest one), so the
// messages read alike wherever the packager runs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/file_io.h"

// An owned file handle, closed when this object goes away; kNoFile holds nothing.
class PackagerFile {
  public:
    PackagerFile() = default;
    explicit PackagerFile(FileHandle handle) : handle_(handle) {}
    ~PackagerFile();
    PackagerFile(PackagerFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoFile; }
    PackagerFile(const PackagerFile&) = delete;
    PackagerFile& operator=(const PackagerFile&) = delete;

    FileHandle get() const { return handle_; }
    bool valid() const { return handle_ != kNoFile; }

  private:
    FileHandle handle_ = kNoFile;
};

// The errno value of the last failed file call.
int LastFileError();

// The file at path opened for reading; a PackError "cannot VERB PATH: REASON" when it cannot be opened
// or is not a regular file. size is its size.
PackagerFile OpenRegularFile(const std::string& path, uint64_t& size, const std::string& verb = "read");

// Up to size bytes from the file's position; 0 at its end. A failure throws FileError("read", path).
size_t ReadSome(FileHandle file, uint8_t* data, size_t size, const std::string& path);

// Exactly count bytes at offset, the file's position unused; false on a failure or an early end.
bool ReadAt(FileHandle file, uint64_t offset, uint8_t* data, size_t count);

// Moves the file's position; FileError("read", path) on failure.
void SeekTo(FileHandle file, uint64_t offset, const std::string& path);

// The whole content of the regular file at path; files over maxBytes are refused as too large.
std::string ReadWholeFile(const std::string& path, const std::string& verb, uint64_t maxBytes);

enum class PathKind { kMissing, kFile, kFolder, kOther };

// What path names, links followed. kMissing also when it cannot be looked at; error (if given) then
// says why.
PathKind KindOfPath(const std::string& path, int* error = nullptr);

// Whether anything is at path, a broken link included.
bool SomethingAt(const std::string& path);

// A scratch file that is gone once closed, whatever ends the process: in the system's temporary folder.
PackagerFile NamelessTemporaryFile();

// The last component of path: after the last '/' (and on Windows '\' or a drive's ':').
std::string FileNameOf(const std::string& path);

// Removes the file at path if it can; for clean-up, where a failure has nothing left to tell.
void RemoveFile(const std::string& path);

// The size of an open file; FileError("read", path) on failure.
uint64_t SizeOfOpenFile(FileHandle file, const std::string& path);
