#include "tools/pack/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include "tools/pack/pack_error.h"
#include "tools/pack/progress.h"
#include "tools/pack/utf16.h"

namespace fs = std::filesystem;

namespace {

std::string LibzipError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Closes without writing anything; for archives that end in an error or are only read.
struct ZipDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscarder>;

Archive OpenArchive(const std::string& path, int flags)
{
    int error = 0;
    Archive archive(zip_open(path.c_str(), flags, &error));
    if (!archive) {
        throw PackError(path + ": " + LibzipError(error));
    }
    return archive;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// libzip opens the files only while it writes the archive, and then names the archive in its error;
// checking here names the file that cannot be read.
void RequireReadable(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw PackError("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    close(fd);
}

void ShowProgress(zip_t*, double done, void* state)
{
    static_cast<Progress*>(state)->Advance(static_cast<uint64_t>(done * 1000));
}

} // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw PackError("cannot read the folder " + folder);
    }
    std::vector<FolderEntry> entries;
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        const std::string relative = fs::relative(path, folder).generic_string();
        if (!Utf8ToUtf16(relative)) {
            throw PackError("file name is not UTF-8: " + path.string());
        }
        struct stat info = {};
        if (stat(path.c_str(), &info) != 0) {
            throw PackError("cannot read " + path.string());
        }
        const bool isLink = it->is_symlink();
        if (S_ISDIR(info.st_mode) && !isLink) {
            entries.push_back({relative + "/", path.string(), info.st_mtime});
        } else if (S_ISREG(info.st_mode)) {
            RequireReadable(path);
            entries.push_back({relative, path.string(), info.st_mtime});
        } else {
            throw PackError("cannot pack " + path.string() + ": not a regular file or folder");
        }
    }
    if (error) {
        throw PackError("cannot read the folder " + folder + ": " + error.message());
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

void ZipFolder(const std::vector<FolderEntry>& entries, const std::string& zipPath)
{
    Archive archive = OpenArchive(zipPath, ZIP_CREATE | ZIP_TRUNCATE);
    zip_t* za = archive.get();
    for (const FolderEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.back() == '/') {
            index = zip_dir_add(za, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_file(za, entry.path.c_str(), 0, -1);
            if (source != nullptr) {
                index = zip_file_add(za, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
                if (index < 0) {
                    zip_source_free(source);
                }
            }
            if (index >= 0 && zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
                index = -1;
            }
        }
        if (index < 0 || zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), entry.modified, 0) != 0) {
            throw PackError("cannot add " + entry.path + " to the archive: " + zip_strerror(za));
        }
    }
    Progress progress("zip", 1000);
    zip_register_progress_callback_with_state(za, 0.001, ShowProgress, nullptr, &progress);
    if (zip_close(za) != 0) {
        throw PackError("cannot write the archive " + zipPath + ": " + zip_strerror(za));
    }
    archive.release(); // zip_close freed it
}

std::vector<std::string> ZipEntryNames(const std::string& zipPath)
{
    struct stat info = {};
    if (stat(zipPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw PackError("cannot read " + zipPath);
    }
    const Archive archive = OpenArchive(zipPath, ZIP_RDONLY | ZIP_CHECKCONS);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name != nullptr) {
            names.emplace_back(name);
        }
    }
    return names;
}

bool NamesFileEntry(const std::vector<std::string>& names, const std::string& program)
{
    std::string wanted = program;
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    if (wanted.empty() || wanted.back() == '/') {
        return false;
    }
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return SameIgnoringAsciiCase(name, wanted); });
}
