#include "tools/pack/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "tools/pack/pack_error.h"

TemporaryFile::TemporaryFile(const std::string& target) : target_(target)
{
    const size_t slash = target.rfind('/');
    std::string pattern = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        throw PackError("cannot create a file beside " + target);
    }
    path_ = pattern;
}

TemporaryFile::~TemporaryFile()
{
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
}

void TemporaryFile::Commit()
{
    // mkostemp made the file 0600; what it becomes is not secret.
    const mode_t mask = umask(0);
    umask(mask);
    const bool written = fchmod(fd_, 0666 & ~mask) == 0 && fsync(fd_) == 0;
    const bool closed = close(std::exchange(fd_, -1)) == 0;
    if (!written || !closed || rename(path_.c_str(), target_.c_str()) != 0) {
        throw PackError("cannot write " + target_);
    }
    path_.clear();
}
