#pragma once
// Files for reader tests on either platform: a scratch folder that removes itself, whole-file
// helpers, and an owned FileHandle of the kind the reader takes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package/file_io.h"

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path Path(const std::string& name) const { return root_ / name; }

  private:
    std::filesystem::path root_;
};

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
std::vector<uint8_t> RandomBytes(size_t length, uint32_t seed);

class OwnedFile {
  public:
    enum class Mode { Read, CreateReadWrite };
    OwnedFile(const std::filesystem::path& path, Mode mode);
    ~OwnedFile();
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;

    FileHandle get() const { return handle_; }
    void SeekTo(uint64_t offset) const;

  private:
    FileHandle handle_;
};
