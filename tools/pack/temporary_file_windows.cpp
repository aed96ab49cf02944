/*
 * Creates a randomly named file in the target's folder, takes the data through one open handle and
 * moves the finished file onto the target. Access rights are fixed when the file is created, so
 * the mode passed to Flush has no effect here. Both commits call Flush first, which closes the
 * handle; writing and seeking must be over by then. As long as path_ is set the destructor deletes
 * that file, so a successful move has to clear it.
 */
#include "tools/pack/temporary_file.h"

#include <memory>

#include "tools/pack/interrupt.h"
#include "tools/pack/owner_only_security.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/system_random.h"
#include "tools/pack/windows_path.h"

namespace {

constexpr int kNameAttempts = 100;

std::string RandomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t bytes[6];
    FillRandom(bytes, sizeof bytes);
    std::string suffix;
    for (const uint8_t byte : bytes) {
        // sizeof counts the terminating null, so 1 is taken off to leave 62 letters and digits: a
        // byte of 200 gives index 14, an 'o'.
        suffix.push_back(kLetters[byte % (sizeof kLetters - 1)]);
    }
    return suffix;
}

} // namespace

TemporaryFile::TemporaryFile(const std::string& target, Readers readers)
    : target_(target), readers_(readers) {
    const std::string folder = target.substr(0, target.size() - FileNameOf(target).size());
    std::unique_ptr<OwnerOnlySecurity> ownerOnly;
    // The security attributes must exist before the file does, so that an owner-only file is never
    // open to others; ownerOnly stays alive through every attempt below.
    if (readers == Readers::kOwnerOnly) {
        ownerOnly = std::make_unique<OwnerOnlySecurity>();
    }
    // CREATE_NEW fails on a name already in use, so a clash is found without a separate check and
    // another suffix is tried. Any other error would meet the next name too and ends the loop.
    for (int attempt = 0; attempt < kNameAttempts && file_ == kNoFile; ++attempt) {
        const std::string candidate = folder + "." + FileNameOf(target) + "." + RandomSuffix();
        // Shared for deletion: a second Ctrl+C removes the file while it is still open here.
        file_ =
            OpenPath(candidate, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, ownerOnly ? ownerOnly->attributes() : nullptr);
        if (file_ != kNoFile) {
            path_ = candidate;
        } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (file_ == kNoFile) {
        throw FileError("create", target, LastFileError());
    }
    slot_ = RegisterTemporaryPath(path_);
}

TemporaryFile::~TemporaryFile() {
    // The handle is closed before the deletion, because Windows keeps a deleted file's name until
    // its last handle is gone.
    if (file_ != kNoFile) {
        CloseHandle(file_);
    }
    if (!path_.empty()) {
        DeleteFileW(WindowsPath(path_).c_str());
    }
    UnregisterTemporaryPath(slot_);
}

void TemporaryFile::Write(const uint8_t* data, size_t size) {
    while (size > 0) {
        // WriteExact gets the size as 32 bits, so larger data goes out in pieces of 1 GiB.
        const uint32_t piece = size > 0x40000000 ? 0x40000000 : static_cast<uint32_t>(size);
        SetLastError(ERROR_DISK_FULL); // what a write that takes nothing means
        if (!WriteExact(file_, data, piece)) {
            throw FileError("write", path_, LastFileError());
        }
        data += piece;
        size -= piece;
    }
}

uint64_t TemporaryFile::Position() const {
    LARGE_INTEGER zero = {};
    LARGE_INTEGER at = {};
    if (!SetFilePointerEx(file_, zero, &at, FILE_CURRENT)) {
        throw FileError("write", path_, LastFileError());
    }
    return static_cast<uint64_t>(at.QuadPart);
}

void TemporaryFile::Seek(uint64_t offset) {
    LARGE_INTEGER distance = {};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_, distance, nullptr, FILE_BEGIN)) {
        throw FileError("write", path_, LastFileError());
    }
}

void TemporaryFile::Truncate() {
    // SetEndOfFile cuts or extends at the file pointer, so a Seek before this call decides the new
    // length.
    if (!SetEndOfFile(file_)) {
        throw FileError("write", path_, LastFileError());
    }
}

void TemporaryFile::Flush(unsigned /*usualMode: the DACL was given at creation*/) {
    ThrowIfInterrupted(); // the last moment an interruption still leaves nothing behind
    const bool flushed = FlushFileBuffers(file_) != 0;
    // Read before CloseHandle, which could overwrite the last error. The handle is closed even
    // when flushing failed, and the exception follows with the saved reason.
    const int reason = LastFileError();
    CloseHandle(file_);
    file_ = kNoFile;
    if (!flushed) {
        throw FileError("write", path_, reason);
    }
}

void TemporaryFile::Commit() {
    Flush(0666);
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move has reached the disk.
    if (!MoveFileExW(WindowsPath(path_).c_str(), WindowsPath(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw FileError("write", target_, LastFileError());
    }
    path_.clear();
}

void TemporaryFile::CommitAsNew() {
    Flush(0644);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists: nothing is replaced.
    if (!MoveFileExW(WindowsPath(path_).c_str(), WindowsPath(target_).c_str(), MOVEFILE_WRITE_THROUGH)) {
        throw FileError("create", target_, LastFileError());
    }
    // The move took the temporary name away, so the destructor has nothing left to delete.
    path_.clear();
}
