/*
 * Supplies content sources from memory, a generator or a file, along with a file output and a
 * host, for driving the ZIP writer in tests. A source's Read advances its position and returns 0
 * at the end, and Rewind starts it over. Failed file calls become FileError carrying errno.
 */
#include "zip_writer_test_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"

StringContent::StringContent(std::string content, size_t pieceLimit, std::optional<std::string> afterRewind)
    : content_(std::move(content)), pieceLimit_(pieceLimit), afterRewind_(std::move(afterRewind)) {}

size_t StringContent::Read(uint8_t* buffer, size_t size) {
    // With 10 bytes, a limit of 4 and a size of 8, the reads give 4, 4, 2 and then 0.
    const size_t count = std::min({size, pieceLimit_, content_.size() - position_});
    std::memcpy(buffer, content_.data() + position_, count);
    position_ += count;
    return count;
}

// A replacement text makes the second pass see other bytes, possibly of another length, than the
// first.
void StringContent::Rewind() {
    if (afterRewind_) {
        content_ = *afterRewind_;
    }
    position_ = 0;
}

GeneratedContent::GeneratedContent(uint64_t size, Kind kind, uint64_t seed)
    : size_(size), kind_(kind), seed_(seed) {}

namespace {

// SplitMix64 of the word's index: any position can be read, and deflate finds no pattern in it.
uint64_t RandomWord(uint64_t seed, uint64_t index) {
    // The + 1 keeps seed 0 with index 0 from giving 0, which the mixing steps would leave at 0.
    uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

} // namespace

size_t GeneratedContent::Read(uint8_t* buffer, size_t size) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, size_ - position_));
    if (kind_ == Kind::kZeros) {
        std::memset(buffer, 0, count);
    }
    // Bytes depend only on their position, not on how reads are cut. From position 5 with count
    // 10, it takes 3 bytes of word 0, then 7 of word 1.
    for (size_t done = 0; kind_ == Kind::kRandom && done < count;) {
        const uint64_t at = position_ + done;
        const uint64_t word = RandomWord(seed_, at / 8);
        const size_t skip = static_cast<size_t>(at % 8);
        const size_t take = std::min(8 - skip, count - done);
        std::memcpy(buffer + done, reinterpret_cast<const uint8_t*>(&word) + skip, take);
        done += take;
    }
    position_ += count;
    return count;
}

void GeneratedContent::Rewind() {
    position_ = 0;
}

FileContent::FileContent(const std::filesystem::path& path)
    : path_(path.string()), file_(std::fopen(path_.c_str(), "rb")) {
    // A throwing constructor skips the destructor, so fclose never gets a null file.
    if (file_ == nullptr) {
        throw FileError("read", path_, errno);
    }
}

FileContent::~FileContent() {
    std::fclose(file_);
}

size_t FileContent::Read(uint8_t* buffer, size_t size) {
    const size_t got = std::fread(buffer, 1, size, file_);
    // A count of 0 means either end or error; ferror tells them apart.
    if (got == 0 && std::ferror(file_)) {
        throw FileError("read", path_, errno);
    }
    return got;
}

void FileContent::Rewind() {
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
        throw FileError("read", path_, errno);
    }
}

FileOutput::FileOutput(const std::filesystem::path& path)
    : path_(path.string()), file_(std::fopen(path_.c_str(), "wb")) {
    if (file_ == nullptr) {
        throw FileError("write", path_, errno);
    }
}

// Ignores a failing fclose, so only Close reports one.
FileOutput::~FileOutput() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void FileOutput::Write(const uint8_t* data, size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) {
        throw FileError("write", path_, errno);
    }
    position_ += size;
}

void FileOutput::Seek(uint64_t offset) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        throw FileError("write", path_, errno);
    }
    position_ = offset;
}

// Cuts at the current position: after writing 100 bytes and Seek(40), 40 remain. The flush comes
// first because ftruncate bypasses the stream's buffer.
void FileOutput::Truncate() {
    if (std::fflush(file_) != 0 || ftruncate(fileno(file_), static_cast<off_t>(position_)) != 0) {
        throw FileError("write", path_, errno);
    }
}

void FileOutput::Close() {
    std::FILE* const file = file_;
    // Cleared first, as fclose releases the stream even when it fails and the destructor must not
    // close it again.
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        throw FileError("write", path_, errno);
    }
}

void TestZipHost::Started(uint64_t totalBytes) {
    total = totalBytes;
    lastDone = 0;
}

void TestZipHost::StopIfCancelled() {
    ThrowIfInterrupted();
}

void TestZipHost::Fail(const std::string& message) {
    throw PackError(message);
}

// All callers share this host, so its totals last until the next Started.
TestZipHost& TestHost() {
    static TestZipHost host;
    return host;
}
