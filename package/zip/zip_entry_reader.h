#pragma once
// Reads one file entry's content, stored or deflated, checked against what the central directory
// declares: exactly uncompressedSize bytes come out, and the read that delivers the last byte (the
// first read, for an empty entry) also checks the CRC-32 and, for deflated data, that the deflate
// stream ends there and uses exactly compressedSize bytes. A deflate stream that ends early or holds
// more, a CRC mismatch, malformed data or a failed read of the archive fails that read and every later
// one; bytes already handed out are then not to be trusted. Deflated data is inflated on demand through
// a 16 KiB input buffer, so no entry is ever held whole in memory.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "package/zip/zip_byte_source.h"
#include "package/zip/zip_directory.h"

enum class ZipEntrySupport {
    kSupported,
    kUnsupported, // encrypted, or a method other than stored (0) and deflated (8)
    kCorrupt,     // stored, but the compressed and uncompressed sizes differ
};
ZipEntrySupport CheckZipEntrySupport(const ZipEntry& entry);

enum class ZipReadStatus {
    kOk,
    kCorrupt, // the data does not match the declared size, or is not a deflate stream
    kCrcMismatch,
    kReadFault, // the archive could not be read
};

class ZipEntryReader {
  public:
    // The source and entry must outlive the reader; the entry must be supported.
    ZipEntryReader(const ZipByteSource& source, const ZipEntry& entry);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // False when zlib cannot allocate its state; call once before the first Read.
    bool Start();

    // Delivers min(count, Remaining()) bytes into out and sets produced to that count; on a failure
    // produced is 0 and the status sticks.
    ZipReadStatus Read(uint8_t* out, size_t count, size_t& produced);

    uint64_t Remaining() const { return entry_.uncompressedSize - delivered_; }

  private:
    ZipReadStatus ReadStored(uint8_t* out, size_t count);
    ZipReadStatus Refill();
    ZipReadStatus Step(uint8_t* out, size_t count, size_t& produced);
    ZipReadStatus Inflate(uint8_t* out, size_t count);
    ZipReadStatus CheckEnd();

    const ZipByteSource& source_;
    const ZipEntry& entry_;
    std::unique_ptr<z_stream> inflater_;
    std::vector<uint8_t> input_;
    uint64_t consumed_ = 0;  // compressed bytes handed to the inflater
    uint64_t delivered_ = 0; // uncompressed bytes handed to the caller
    uint32_t crc_ = 0;
    bool streamEnded_ = false;
    bool endChecked_ = false;
    ZipReadStatus failure_ = ZipReadStatus::kOk;
};
