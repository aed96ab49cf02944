#pragma once
// The ZIP writer's sources and output for the native tests: content held in memory, content made up
// as it is read (for entries past 4 GiB), files read through std::FILE, and a file to write the
// archive to.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/pack/zip_archive_writer.h"

// Hands out content in pieces of at most pieceLimit bytes, as a file may; afterRewind, when given, is
// what the file holds from the first rewind on (a file changed while it was being packed).
class StringContent final : public ZipContentSource {
  public:
    explicit StringContent(std::string content, size_t pieceLimit = 7000,
                           std::optional<std::string> afterRewind = std::nullopt);
    size_t Read(uint8_t* buffer, size_t size) override;
    void Rewind() override;

  private:
    std::string content_;
    size_t pieceLimit_;
    std::optional<std::string> afterRewind_;
    size_t position_ = 0;
};

// size bytes of zeros, or of a pseudo-random stream that deflate cannot shrink, the same for the same
// seed.
class GeneratedContent final : public ZipContentSource {
  public:
    enum class Kind { kZeros, kRandom };
    GeneratedContent(uint64_t size, Kind kind, uint64_t seed = 1);
    size_t Read(uint8_t* buffer, size_t size) override;
    void Rewind() override;

  private:
    uint64_t size_;
    Kind kind_;
    uint64_t seed_;
    uint64_t position_ = 0;
};

class FileContent final : public ZipContentSource {
  public:
    explicit FileContent(const std::filesystem::path& path);
    ~FileContent() override;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;
    size_t Read(uint8_t* buffer, size_t size) override;
    void Rewind() override;

  private:
    std::string path_;
    std::FILE* file_;
};

// Creates or replaces the file; Close flushes it and reports a failure.
class FileOutput final : public ZipOutput {
  public:
    explicit FileOutput(const std::filesystem::path& path);
    ~FileOutput() override;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;
    void Write(const uint8_t* data, size_t size) override;
    uint64_t Position() const override { return position_; }
    void Seek(uint64_t offset) override;
    void Truncate() override;
    void Close();

  private:
    std::string path_;
    std::FILE* file_;
    uint64_t position_ = 0;
};

// The packager's answers to the writer: Interrupted when a signal arrived, PackError for a refusal;
// the progress seen is kept.
class TestZipHost final : public ZipWriterHost {
  public:
    void Started(uint64_t totalBytes) override;
    void Advanced(uint64_t doneBytes) override { lastDone = doneBytes; }
    void StopIfCancelled() override;
    [[noreturn]] void Fail(const std::string& message) override;

    uint64_t total = 0;
    uint64_t lastDone = 0;
};

// One host for the tests that need nothing of it but its answers.
TestZipHost& TestHost();
