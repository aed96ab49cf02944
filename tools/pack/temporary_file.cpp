/*
 * Creates a uniquely named file beside the target, then gives it the target's name by rename or
 * link once its contents are on disk. Flush closes the descriptor, so writing has to be finished
 * before either commit. The destructor unlinks whatever path_ still names.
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

TemporaryFile::TemporaryFile(const std::string& target) : target_(target) {
    // Without a slash, npos + 1 wraps to 0: the folder part is empty and the whole target is the
    // name.
    const size_t slash = target.rfind('/');
    std::string pattern = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        throw FileError("create", target, errno);
    }
    path_ = pattern;
    slot_ = RegisterTemporaryPath(path_);
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
    UnregisterTemporaryPath(slot_);
}

void TemporaryFile::Flush(mode_t mode) {
    ThrowIfInterrupted(); // the last moment a signal still leaves nothing behind
    if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) {
        throw FileError("write", path_, errno);
    }
    if (close(std::exchange(fd_, -1)) != 0) {
        throw FileError("write", path_, errno);
    }
}

void TemporaryFile::Commit() {
    // mkostemp made the file 0600; what it becomes is not secret.
    Flush(0666 & ~CurrentUmask());
    if (rename(path_.c_str(), target_.c_str()) != 0) {
        throw FileError("write", target_, errno);
    }
    path_.clear();
}

void TemporaryFile::CommitAsNew(mode_t mode) {
    Flush(mode & ~CurrentUmask());
    // link fails when the target exists, where rename would replace it. path_ stays set, so the
    // destructor removes the temporary name while the target keeps the file.
    if (link(path_.c_str(), target_.c_str()) != 0) {
        throw FileError("create", target_, errno);
    }
}
