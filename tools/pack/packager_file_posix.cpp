/*
 * Implements the packager's file calls with POSIX descriptors. PackagerFile owns a descriptor and
 * closes it, while the reading functions only borrow one. Failures become a PackError built from
 * errno, except where the result itself reports them.
 */
#include "tools/pack/packager_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pack/pack_error.h"

PackagerFile::~PackagerFile() {
    if (handle_ != kNoFile) {
        close(handle_);
    }
}

int LastFileError() {
    return errno;
}

PackagerFile OpenRegularFile(const std::string& path, uint64_t& size, const std::string& verb) {
    PackagerFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info = {};
    // If open fails, fstat is skipped, so errno still holds the reason from open.
    if (!file.valid() || fstat(file.get(), &info) != 0) {
        throw FileError(verb, path, errno);
    }
    // A folder opens like a file, and its failed read would pass for a short file.
    if (!S_ISREG(info.st_mode)) {
        // A folder is reported as EISDIR; a pipe, socket or device as EINVAL.
        throw FileError(verb, path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    size = static_cast<uint64_t>(info.st_size);
    return file;
}

size_t ReadSome(FileHandle file, uint8_t* data, size_t size, const std::string& path) {
    for (;;) {
        const ssize_t got = read(file, data, size);
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        // A signal that interrupts the read before data arrives is no failure, so the read is
        // repeated.
        if (errno != EINTR) {
            throw FileError("read", path, errno);
        }
    }
}

bool ReadAt(FileHandle file, uint64_t offset, uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t got = pread(file, data, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 is the end of the file with bytes still owed, so it fails like an error. A
        // short read just advances all three values and goes round again.
        if (got <= 0) {
            return false;
        }
        data += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
    return true;
}

void SeekTo(FileHandle file, uint64_t offset, const std::string& path) {
    if (lseek(file, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
        throw FileError("read", path, errno);
    }
}

PathKind KindOfPath(const std::string& path, int* error) {
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0) {
        if (error != nullptr) {
            *error = errno;
        }
        return PathKind::kMissing;
    }
    return S_ISREG(info.st_mode)   ? PathKind::kFile
           : S_ISDIR(info.st_mode) ? PathKind::kFolder
                                   : PathKind::kOther;
}

bool SomethingAt(const std::string& path) {
    struct stat info = {};
    // lstat looks at the link itself, so a link whose target is gone still counts; stat in
    // KindOfPath would call it missing.
    return lstat(path.c_str(), &info) == 0;
}

PackagerFile NamelessTemporaryFile() {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tarnwick-XXXXXX";
    // mkostemp replaces the X's in place, so pattern afterwards holds the real name that unlink
    // needs.
    PackagerFile file(mkostemp(pattern.data(), O_CLOEXEC));
    if (!file.valid()) {
        throw FileError("create a file in", pattern.substr(0, pattern.rfind('/')), errno);
    }
    // With its name removed, the file lives only as long as the open descriptor, even if the
    // process is killed.
    unlink(pattern.c_str());
    return file;
}

std::string FileNameOf(const std::string& path) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so "out_data" is returned whole;
    // "build/" gives an empty name.
    return path.substr(path.rfind('/') + 1);
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

uint64_t SizeOfOpenFile(FileHandle file, const std::string& path) {
    struct stat info = {};
    if (fstat(file, &info) != 0) {
        throw FileError("read", path, errno);
    }
    return static_cast<uint64_t>(info.st_size);
}
