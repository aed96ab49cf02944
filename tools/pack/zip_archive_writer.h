#pragma once
// A ZIP archive of files and folders written with zlib alone: the packager's writer on Linux and on
// Windows. The output is read alike by the launcher's reader (ReadZipInput finds nothing to refuse),
// Python's zipfile and libzip.
//
// Local header, data, and again for each entry; then the central directory and the end records. The
// data is deflated (zlib's raw deflate) at the given level, or stored: at kStoreLevel, for empty
// files, and for a file whose deflated form is not smaller than it (the file is then read again and
// the stored bytes replace the deflated ones). The sizes and CRC-32 are written into the local header
// once the data is written (no data descriptor). Headers and times: zip_records.h, zip_entry_times.h.
//
// Its refusals (a file's content not as long as listed, a name over 65,535 bytes, a level out of
// range, a zlib failure) go to the host's Fail, which throws the caller's error; the host's
// StopIfCancelled is asked between pieces of 64 KiB; whatever the host, the sources and the output
// throw passes through. After a throw the output holds part of an archive: the caller discards it.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Compression: kZipStoreLevel stores every file, 1 to 9 deflate at that level.
constexpr int kZipStoreLevel = 0;

// What the writer needs of whoever runs it: progress, a way to stop, and the caller's own errors.
class ZipWriterHost {
  public:
    virtual ~ZipWriterHost() = default;
    // Once, before the first entry: every file's listed bytes (saturated).
    virtual void Started(uint64_t totalBytes) = 0;
    // The file bytes read so far (a file read twice counts twice, so it may pass the total).
    virtual void Advanced(uint64_t doneBytes) = 0;
    // Throws to stop the writing.
    virtual void StopIfCancelled() = 0;
    // Throws the caller's error for the writer's one-line refusal.
    [[noreturn]] virtual void Fail(const std::string& message) = 0;
};

// One file's bytes, opened by the caller.
class ZipContentSource {
  public:
    virtual ~ZipContentSource() = default;
    // Up to size bytes; 0 only at the end. Throws (the caller's error) when the file cannot be read.
    virtual size_t Read(uint8_t* buffer, size_t size) = 0;
    // Back to the first byte, for a second read of a file that deflate did not shrink.
    virtual void Rewind() = 0;
};

// The archive being written: a seekable file, the archive starting at its position 0. Each call
// throws (the caller's error) when it fails.
class ZipOutput {
  public:
    virtual ~ZipOutput() = default;
    virtual void Write(const uint8_t* data, size_t size) = 0;
    virtual uint64_t Position() const = 0;
    virtual void Seek(uint64_t offset) = 0;
    // Cuts the file at the current position.
    virtual void Truncate() = 0;
};

struct ZipWriterEntry {
    std::string name;  // '/'-separated, as checked by EntryNameProblems; a folder's ends in '/'
    uint64_t size = 0; // a file's size as listed; a folder's is not read
    time_t modified = 0;
};

// Writes the entries in their order; open(index) is called once for each file entry, never for a
// folder. level: kZipStoreLevel or 1 to 9.
void WriteZipArchive(const std::vector<ZipWriterEntry>& entries, int level,
                     const std::function<std::unique_ptr<ZipContentSource>(size_t index)>& open,
                     ZipOutput& output, ZipWriterHost& host);
