/*
 * Gives the tests a scratch folder, whole-file reads and writes, repeatable bytes and an owned
 * native file handle. The handle class has one body for Windows and one for POSIX, with the same
 * behaviour for callers: opening throws on failure, and the destructor closes.
 */
#include "test_files.h"

#include <fstream>
#include <random>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

ScratchFolder::ScratchFolder() {
    std::random_device device;
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    root_ = std::filesystem::temp_directory_path() / ("tarnwick-package-test-" + std::to_string(device()));
    std::filesystem::create_directories(root_);
}

ScratchFolder::~ScratchFolder() {
    // Taking an error code keeps a file that cannot be removed from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to an unopened stream leaves it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A file that cannot be opened reads as empty, without an error.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> RandomBytes(size_t length, uint32_t seed) {
    // The standard fixes this generator's output, so a seed gives the same bytes on every
    // platform.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

#ifdef _WIN32

OwnedFile::OwnedFile(const std::filesystem::path& path, Mode mode) {
    // Reading lets others read too, while a created file is shared with nobody until it is closed.
    handle_ = mode == Mode::Read ? CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, 0, nullptr)
                                 : CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path.string());
    }
}

OwnedFile::~OwnedFile() {
    CloseHandle(handle_);
}

void OwnedFile::SeekTo(uint64_t offset) const {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN);
}

#else

OwnedFile::OwnedFile(const std::filesystem::path& path, Mode mode) {
    // Creating empties an existing file, as CREATE_ALWAYS does on Windows.
    handle_ = mode == Mode::Read ? open(path.c_str(), O_RDONLY | O_CLOEXEC)
                                 : open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (handle_ < 0) {
        throw std::runtime_error("cannot open " + path.string());
    }
}

OwnedFile::~OwnedFile() {
    close(handle_);
}

void OwnedFile::SeekTo(uint64_t offset) const {
    lseek(handle_, static_cast<off_t>(offset), SEEK_SET);
}

#endif
