#pragma once
// One file's data, written at the output's position through a buffer of 64 KiB: deflated at the
// archive's level (zlib's raw deflate, one stream reused from file to file), or stored when the level
// is kZipStoreLevel, the file is empty, or deflating does not make it smaller. Deflating stops as soon as
// its output reaches the file's size; the file is then read again from its start, stored over the
// deflated bytes, and the output cut after it. A file whose content is not exactly its listed size is
// refused, even when only the second read finds it so.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/zip_archive_writer.h"

struct ZipEntryData {
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
};

class ZipEntryDataWriter {
  public:
    // level: kZipStoreLevel or 1 to 9. The host's progress counts the bytes read from sources, a
    // second read too; its Fail takes the refusals.
    ZipEntryDataWriter(int level, ZipOutput& output, ZipWriterHost& host);
    ~ZipEntryDataWriter();
    ZipEntryDataWriter(const ZipEntryDataWriter&) = delete;
    ZipEntryDataWriter& operator=(const ZipEntryDataWriter&) = delete;

    // name: for the error. doneBefore: the bytes of the files written before this one.
    ZipEntryData Write(ZipContentSource& source, const std::string& name, uint64_t size, uint64_t doneBefore);

  private:
    // Nothing once the output reaches the file's size: the file is then to be stored.
    std::optional<ZipEntryData> Deflate(ZipContentSource& source);
    ZipEntryData Store(ZipContentSource& source);
    // The next piece into input_; throws once more than the file's size has come.
    size_t ReadPiece(ZipContentSource& source, uint64_t& read);
    // Hands the stream's output to the output until deflate leaves room in the buffer; its bytes.
    uint64_t DrainDeflate(int flush);

    ZipOutput& output_;
    ZipWriterHost& host_;
    const bool store_;
    z_stream stream_{};
    std::vector<uint8_t> input_;
    std::vector<uint8_t> deflated_;
    // The file being written.
    std::string name_;
    uint64_t size_ = 0;
    uint64_t doneBefore_ = 0;
};
