#include "tools/pack/archive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

class FolderWalk {
  public:
    explicit FolderWalk(const std::string& folder) : folder_(folder) {
        struct stat info = {};
        // stat follows links, so the input folder may itself be given as a link.
        if (stat(folder.c_str(), &info) != 0) {
            throw FileError("read", folder, errno);
        }
        const std::optional<std::string> root = RealPath(folder);
        if (!S_ISDIR(info.st_mode) || !root) {
            // When the path is no folder, stat succeeded and left no reason in errno, so ENOTDIR
            // supplies it.
            throw FileError("read the folder", folder, S_ISDIR(info.st_mode) ? errno : ENOTDIR);
        }
        root_ = *root;
    }

    FolderListing Walk() {
        Visit(folder_, "");
        // The system lists a folder in no fixed order; sorting by bytes gives the same tree the
        // same order, with "a/" ahead of "a/b".
        std::sort(listing_.entries.begin(), listing_.entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        return std::move(listing_);
    }

  private:
    // prefix is the archive name of the folder, empty at the top and otherwise ending in '/'.
    void Visit(const fs::path& folder, const std::string& prefix) {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        // A failed increment sets error and ends the loop. What was listed before it stays, and
        // the line after the loop reports the folder.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            ThrowIfInterrupted();
            const fs::path& path = it->path();
            const std::string name = prefix + path.filename().string();
            struct stat info = {};
            // lstat describes the link itself. With stat, a link to a folder would be walked like
            // a folder, even one that leads back to its own parent.
            if (lstat(path.c_str(), &info) != 0) {
                Problem(FileErrorText("read", path, errno));
            } else if (S_ISDIR(info.st_mode)) {
                listing_.entries.push_back({name + "/", path.string(), info.st_mtime, 0});
                Visit(path, name + "/");
            } else if (S_ISREG(info.st_mode)) {
                AddFile(name, path.string(), info);
            } else if (S_ISLNK(info.st_mode)) {
                AddLink(name, path);
            } else {
                Problem("cannot pack " + path.string() + ": not a regular file or folder");
            }
        }
        if (error) {
            Problem(FileErrorText("read the folder", folder, error.value()));
        }
    }

    // A link is taken only for a regular file inside the input folder, read at its real path.
    void AddLink(const std::string& name, const fs::path& path) {
        const std::string shown = "cannot pack the link " + path.string() + ": ";
        const std::optional<std::string> target = RealPath(path);
        struct stat info = {};
        if (!target || stat(target->c_str(), &info) != 0) {
            Problem(shown + "it is broken (" + std::strerror(errno) + ")");
        } else if (target->compare(0, root_.size() + 1, root_ + "/") != 0) {
            // The slash after the root is part of the comparison: with root "/in", the target
            // "/input/x" is refused because "/inp" is not "/in/".
            Problem(shown + "it leads outside the input folder, to " + *target);
        } else if (S_ISDIR(info.st_mode)) {
            Problem(shown + "it leads to a folder; only links to files are packed");
        } else if (!S_ISREG(info.st_mode)) {
            Problem(shown + "it leads to something that is not a regular file");
        } else {
            // The entry keeps the link's name but takes the path, time and size of its target.
            AddFile(name, *target, info);
        }
    }

    // Checked while listing, so that every file that cannot be read is named at once, not only the
    // first one the writer comes to.
    void AddFile(const std::string& name, const std::string& path, const struct stat& info) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Problem(FileErrorText("read", path, errno));
            return;
        }
        close(fd);
        listing_.entries.push_back({name, path, info.st_mtime, static_cast<uint64_t>(info.st_size)});
    }

    static std::string FileErrorText(const std::string& verb, const fs::path& path, int error) {
        return FileError(verb, path.string(), error).what();
    }

    void Problem(const std::string& line) { listing_.problems.push_back(line); }

    fs::path folder_;
    std::string root_;
    FolderListing listing_;
};

} // namespace

FolderListing ListFolder(const std::string& folder) {
    return FolderWalk(folder).Walk();
}
