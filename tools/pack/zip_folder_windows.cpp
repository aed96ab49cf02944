// Zipping a listed folder on Windows: our own writer on zlib, straight into the temporary file.
#include <memory>

#include "tools/pack/archive.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/temporary_file.h"
#include "tools/pack/windows_path.h"
#include "tools/pack/zip_archive_writer.h"

namespace {

// A listed file, opened without following a link that may have taken its place since the listing.
class ListedFile final : public ZipContentSource {
  public:
    // The flag opens a link itself instead of its target, so the attributes below show the link.
    // They are asked of the open handle, not the path, and so describe the very file that Read
    // will use. Sharing only for reading keeps others from opening the file to write while it is
    // being packed, including between a first read and a Rewind.
    explicit ListedFile(const std::string& path)
        : path_(path),
          file_(OpenPath(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT)) {
        BY_HANDLE_FILE_INFORMATION info = {};
        if (!file_.valid() || !GetFileInformationByHandle(file_.get(), &info)) {
            throw FileError("read", path, LastFileError());
        }
        if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            throw PackError("cannot pack " + path + ": it is no longer a file");
        }
    }
    size_t Read(uint8_t* buffer, size_t size) override { return ReadSome(file_.get(), buffer, size, path_); }
    void Rewind() override { SeekTo(file_.get(), 0, path_); }

  private:
    std::string path_;
    PackagerFile file_;
};

// Passes the writer's calls on to the temporary file. It holds only a reference, so the file must
// outlive it.
class TemporaryFileOutput final : public ZipOutput {
  public:
    explicit TemporaryFileOutput(TemporaryFile& file) : file_(file) {}
    void Write(const uint8_t* data, size_t size) override { file_.Write(data, size); }
    uint64_t Position() const override { return file_.Position(); }
    void Seek(uint64_t offset) override { file_.Seek(offset); }
    void Truncate() override { file_.Truncate(); }

  private:
    TemporaryFile& file_;
};

} // namespace

// Folders are copied into the list as well, so an index in listed is the same index in entries.
// The callback relies on this to find the path, which ZipWriterEntry does not carry, and opens a
// file only when the writer asks for it.
void ZipFolder(const std::vector<FolderEntry>& entries, TemporaryFile& zip, int level) {
    std::vector<ZipWriterEntry> listed;
    for (const FolderEntry& entry : entries) {
        listed.push_back({entry.name, entry.size, entry.modified});
    }
    TemporaryFileOutput output(zip);
    WriteZipArchive(
        listed, level, [&](size_t index) { return std::make_unique<ListedFile>(entries[index].path); },
        output);
}
