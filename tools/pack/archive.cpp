/*
 * Walks an input folder into a sorted list of entries, writes such a list to a ZIP archive through
 * libzip, and checks whether a program path names a file in a list of entry names. The walk notes
 * what it cannot pack as problem lines and goes on, so one run reports them together; a top folder
 * that cannot be resolved, a libzip failure or a signal throws instead. ZipFolder's loop registers
 * the entries, while their content is read and compressed inside zip_close, which is also where
 * progress and cancelling take place.
 */
#include "tools/pack/archive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include "tools/pack/case_fold.h"
#include "tools/pack/interrupt.h"
#include "tools/pack/libzip_error.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/progress.h"
#include "tools/pack/utf16.h"

namespace fs = std::filesystem;

namespace {

// Closes without writing anything; for archives that end in an error or are only read.
struct ZipDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscarder>;

// Resolves every link in the path. On nullopt errno still holds realpath's reason, which the
// callers put in their messages.
std::optional<std::string> RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

// One object serves one walk: the constructor fixes the root, and Walk moves the listing out at
// the end.
class FolderWalk {
  public:
    explicit FolderWalk(const std::string& folder) : folder_(folder) {
        struct stat info = {};
        if (stat(folder.c_str(), &info) != 0) {
            throw FileError("read", folder, errno);
        }
        const std::optional<std::string> root = RealPath(folder);
        if (!S_ISDIR(info.st_mode) || !root) {
            // For a folder, getting here means that realpath failed, so errno is its reason;
            // otherwise stat succeeded and errno says nothing useful, hence ENOTDIR.
            throw FileError("read the folder", folder, S_ISDIR(info.st_mode) ? errno : ENOTDIR);
        }
        // Kept with its links resolved, because AddLink compares it with targets that are resolved
        // too.
        root_ = *root;
    }

    FolderListing Walk() {
        Visit(folder_, "");
        // Sorting by bytes makes the order independent of the file system's. A folder's name is a
        // prefix of its content's names, so it comes first: "a/" before "a/b".
        std::sort(listing_.entries.begin(), listing_.entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        return std::move(listing_);
    }

  private:
    void Visit(const fs::path& folder, const std::string& prefix) {
        std::error_code error;
        // With an error code instead of an exception, a subfolder that cannot be read becomes a
        // problem line and the walk continues with its siblings.
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            ThrowIfInterrupted();
            const fs::path& path = it->path();
            const std::string name = prefix + path.filename().string();
            struct stat info = {};
            // lstat does not follow links, so a link reaches AddLink and is never descended into;
            // a link to a parent folder cannot make the recursion endless.
            if (lstat(path.c_str(), &info) != 0) {
                Problem(FileErrorText("read", path, errno));
            } else if (S_ISDIR(info.st_mode)) {
                // The folder gets an entry of its own, so an empty one is kept in the archive.
                listing_.entries.push_back({name + "/", path.string(), info.st_mtime});
                Visit(path, name + "/");
            } else if (S_ISREG(info.st_mode)) {
                AddFile(name, path.string(), info.st_mtime);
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
        // Built before the calls below, so that nothing comes between a failing call and the
        // reading of errno.
        const std::string shown = "cannot pack the link " + path.string() + ": ";
        const std::optional<std::string> target = RealPath(path);
        struct stat info = {};
        if (!target || stat(target->c_str(), &info) != 0) {
            // The slash after the root keeps out siblings that share its beginning: with root
            // /a/in, the target /a/in2/x differs from "/a/in/" at the sixth character. This test
            // precedes the type tests, so a link to an outside folder is reported as leading
            // outside.
            Problem(shown + "it is broken (" + std::strerror(errno) + ")");
        } else if (target->compare(0, root_.size() + 1, root_ + "/") != 0) {
            Problem(shown + "it leads outside the input folder, to " + *target);
        } else if (S_ISDIR(info.st_mode)) {
            Problem(shown + "it leads to a folder; only links to files are packed");
        } else if (!S_ISREG(info.st_mode)) {
            Problem(shown + "it leads to something that is not a regular file");
        } else {
            AddFile(name, *target, info.st_mtime);
        }
    }

    // libzip opens files only while it writes the archive, and then names the archive in its error;
    // checking here names the file that cannot be read.
    void AddFile(const std::string& name, const std::string& path, time_t modified) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Problem(FileErrorText("read", path, errno));
            return;
        }
        close(fd);
        listing_.entries.push_back({name, path, modified});
    }

    // Borrows the text of the exception without throwing it, so problem lines read like the errors
    // that end the run.
    static std::string FileErrorText(const std::string& verb, const fs::path& path, int error) {
        return FileError(verb, path.string(), error).what();
    }

    void Problem(const std::string& line) { listing_.problems.push_back(line); }

    fs::path folder_;
    std::string root_;
    FolderListing listing_;
};

void ShowProgress(zip_t*, double done, void* state) {
    // libzip passes a fraction from 0 to 1; 0.25 becomes step 250 of the 1000 that ZipFolder gives
    // to Progress.
    static_cast<Progress*>(state)->Advance(static_cast<uint64_t>(done * 1000));
}

int CancelOnSignal(zip_t*, void*) {
    // A nonzero result makes zip_close stop and fail. The signal is reported by return value
    // because an exception must not pass through libzip's C code; ZipFolder throws once zip_close
    // is back.
    return PendingInterrupt() != 0 ? 1 : 0;
}

char ForwardSlash(char c) {
    return c == '\\' ? '/' : c;
}

} // namespace

FolderListing ListFolder(const std::string& folder) {
    return FolderWalk(folder).Walk();
}

void ZipFolder(const std::vector<FolderEntry>& entries, const std::string& zipPath, int level) {
    int code = 0;
    Archive archive(zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        throw PackError("cannot write the archive " + zipPath + ": " + LibzipError(code));
    }
    zip_t* za = archive.get();
    for (const FolderEntry& entry : entries) {
        zip_int64_t index = -1;
        // Names must not be empty, since back() is undefined on an empty string.
        if (entry.name.back() == '/') {
            index = zip_dir_add(za, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // Start 0 and length -1 take the file from its beginning to its end.
            zip_source_t* source = zip_source_file(za, entry.path.c_str(), 0, -1);
            if (source != nullptr) {
                index = zip_file_add(za, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
                if (index < 0) {
                    // zip_file_add takes ownership of the source only when it succeeds; after a
                    // failure it is still ours to free.
                    zip_source_free(source);
                }
            }
            if (index >= 0 &&
                zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                                         level == kStoreLevel ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         level == kStoreLevel ? 0 : static_cast<zip_uint32_t>(level)) != 0) {
                index = -1;
            }
        }
        // Failures of all the calls above arrive here as a negative index, with the reason still
        // held in za. Leaving by the throw discards the archive unwritten.
        if (index < 0 || zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), entry.modified, 0) != 0) {
            throw PackError("cannot add " + entry.path + " to the archive: " + zip_strerror(za));
        }
    }
    Progress progress("zip", 1000);
    zip_register_progress_callback_with_state(za, 0.001, ShowProgress, nullptr, &progress);
    zip_register_cancel_callback_with_state(za, CancelOnSignal, nullptr, nullptr);
    // A failed zip_close leaves za valid: its error text can still be read, and the Archive
    // destructor then discards it.
    if (zip_close(za) != 0) {
        // A cancelled close has rolled back its write: libzip's scratch file is gone.
        ThrowIfInterrupted();
        throw PackError("cannot write the archive " + zipPath + ": " + zip_strerror(za));
    }
    archive.release(); // zip_close freed it
    // Catches a signal that came too late for the cancel callback; the archive is then already
    // written.
    ThrowIfInterrupted();
}

bool NamesFileEntry(const std::vector<std::string>& names, const std::string& program) {
    std::string wanted = program;
    // Entry names use '/', so "bin\App.exe" is looked up as "bin/App.exe", and after folding it
    // also matches "BIN/app.exe".
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), ForwardSlash);
    const std::optional<std::wstring> wantedUnits = Utf8ToUtf16(wanted);
    // Refusing a trailing '/' here is what keeps folders from matching, as their names end in one.
    if (wanted.empty() || wanted.back() == '/' || !wantedUnits) {
        return false;
    }
    const std::wstring folded = FoldCase(*wantedUnits);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        const std::optional<std::wstring> units = Utf8ToUtf16(name);
        // A name that does not convert to UTF-16 matches nothing.
        return units && FoldCase(*units) == folded;
    });
}
