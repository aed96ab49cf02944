/*
 * Builds a file under a temporary name in the target's folder and publishes it in one step. Write,
 * Seek and Truncate work on the open descriptor; both commits go through Flush, which sets the
 * final mode, syncs and closes, so nothing can be written afterwards. path_ tells the destructor
 * what to unlink, and slot_ which registration to end.
 */
#include "tools/pack/temporary_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"

namespace {

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

TemporaryFile::TemporaryFile(const std::string& target, Readers readers)
    : target_(target), readers_(readers) {
    const size_t slash = target.rfind('/');
    // "out/key.pem" gives "out/.key.pem.XXXXXX"; mkostemp replaces the X's in place, so pattern
    // then holds the real name.
    std::string pattern = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    // mkostemp makes the file 0600: a private key is never readable by others, not even for a moment.
    file_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (file_ < 0) {
        throw FileError("create", target, errno);
    }
    path_ = pattern;
    slot_ = RegisterTemporaryPath(path_);
}

TemporaryFile::~TemporaryFile() {
    if (file_ >= 0) {
        close(file_);
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
    UnregisterTemporaryPath(slot_);
}

void TemporaryFile::Write(const uint8_t* data, size_t size) {
    while (size > 0) {
        const uint32_t piece = size > 0x40000000 ? 0x40000000 : static_cast<uint32_t>(size);
        // Cleared so that an errno left by an earlier call is not reported; a failure that sets
        // none is taken as a full disk.
        errno = 0;
        if (!WriteExact(file_, data, piece)) {
            throw FileError("write", path_, errno != 0 ? errno : ENOSPC);
        }
        data += piece;
        size -= piece;
    }
}

uint64_t TemporaryFile::Position() const {
    const off_t at = lseek(file_, 0, SEEK_CUR);
    if (at < 0) {
        throw FileError("write", path_, errno);
    }
    return static_cast<uint64_t>(at);
}

void TemporaryFile::Seek(uint64_t offset) {
    if (lseek(file_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw FileError("write", path_, errno);
    }
}

void TemporaryFile::Truncate() {
    if (ftruncate(file_, static_cast<off_t>(Position())) != 0) {
        throw FileError("write", path_, errno);
    }
}

// With a umask of 022 a usualMode of 0666 becomes 0644, while an owner-only file gets 0600
// whatever was passed.
void TemporaryFile::Flush(unsigned usualMode) {
    ThrowIfInterrupted(); // the last moment a signal still leaves nothing behind
    // What is not a private key is not secret: it gets the usual mode.
    const mode_t mode = readers_ == Readers::kOwnerOnly ? 0600 : usualMode & ~CurrentUmask();
    if (fchmod(file_, mode) != 0 || fsync(file_) != 0) {
        throw FileError("write", path_, errno);
    }
    // file_ is reset before the result is known, so the destructor does not close the descriptor
    // again when close fails.
    if (close(std::exchange(file_, -1)) != 0) {
        throw FileError("write", path_, errno);
    }
}

void TemporaryFile::Commit() {
    Flush(0666);
    if (rename(path_.c_str(), target_.c_str()) != 0) {
        throw FileError("write", target_, errno);
    }
    path_.clear();
}

void TemporaryFile::CommitAsNew() {
    Flush(0644); // a public key: nobody else writes it
    // A second name for the same file: link fails if the target exists, and the destructor later
    // unlinks the temporary name, which path_ still holds.
    if (link(path_.c_str(), target_.c_str()) != 0) {
        throw FileError("create", target_, errno);
    }
}
