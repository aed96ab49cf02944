#include "tools/pack/descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "tools/pack/pack_error.h"

Descriptor OpenRegularFile(const std::string& path, uint64_t& size) {
    Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info = {};
    if (file.get() < 0 || fstat(file.get(), &info) != 0) {
        throw FileError("read", path, errno);
    }
    // A folder opens like a file, and its failed read would pass for a short file.
    if (!S_ISREG(info.st_mode)) {
        throw FileError("read", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    size = static_cast<uint64_t>(info.st_size);
    return file;
}
