#include "tools/pack/listed_file.h"

#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/windows_path.h"

namespace {

// A listed file, opened without following a link that may have taken its place since the listing.
class ListedFile final : public ZipContentSource {
  public:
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

} // namespace

std::unique_ptr<ZipContentSource> OpenListedFile(const std::string& path) {
    return std::make_unique<ListedFile>(path);
}
