// Zipping a listed folder: our own writer on zlib, straight into the temporary file, with the
// packager's progress line, its signals and its errors.
#include <optional>

#include "tools/pack/archive.h"
#include "tools/pack/interrupt.h"
#include "tools/pack/listed_file.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/progress.h"
#include "tools/pack/temporary_file.h"

namespace {

class PackagerZipHost final : public ZipWriterHost {
  public:
    void Started(uint64_t totalBytes) override { progress_.emplace("zip", totalBytes); }
    void Advanced(uint64_t doneBytes) override { progress_->Advance(doneBytes); }
    void StopIfCancelled() override { ThrowIfInterrupted(); }
    [[noreturn]] void Fail(const std::string& message) override { throw PackError(message); }

  private:
    std::optional<Progress> progress_;
};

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

void ZipFolder(const std::vector<FolderEntry>& entries, TemporaryFile& zip, int level) {
    std::vector<ZipWriterEntry> listed;
    for (const FolderEntry& entry : entries) {
        listed.push_back({entry.name, entry.size, entry.modified});
    }
    TemporaryFileOutput output(zip);
    PackagerZipHost host;
    WriteZipArchive(
        listed, level, [&](size_t index) { return OpenListedFile(entries[index].path); }, output, host);
}
