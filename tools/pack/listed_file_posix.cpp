#include "tools/pack/listed_file.h"

#include "tools/pack/packager_file.h"

namespace {

class ListedFile final : public ZipContentSource {
  public:
    explicit ListedFile(const std::string& path) : path_(path), file_(OpenRegularFile(path, size_)) {}
    size_t Read(uint8_t* buffer, size_t size) override { return ReadSome(file_.get(), buffer, size, path_); }
    void Rewind() override { SeekTo(file_.get(), 0, path_); }

  private:
    std::string path_;
    uint64_t size_ = 0;
    PackagerFile file_;
};

} // namespace

std::unique_ptr<ZipContentSource> OpenListedFile(const std::string& path) {
    return std::make_unique<ListedFile>(path);
}
