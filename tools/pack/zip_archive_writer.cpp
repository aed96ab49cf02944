#include "tools/pack/zip_archive_writer.h"

#include "tools/pack/zip_entry_data.h"
#include "tools/pack/zip_records.h"

namespace {

constexpr size_t kMaxNameBytes = 0xFFFF;
constexpr int kMaxLevel = 9;

// A trailing '/' is how ZIP marks a folder; such an entry gets a header and no data.
bool IsFolder(const ZipWriterEntry& entry) {
    return !entry.name.empty() && entry.name.back() == '/';
}

void WriteRecord(ZipOutput& output, const std::string& record) {
    output.Write(reinterpret_cast<const uint8_t*>(record.data()), record.size());
}

// The bytes the progress counts: every file's, saturated (the sizes are the listing's).
uint64_t TotalFileBytes(const std::vector<ZipWriterEntry>& entries) {
    uint64_t total = 0;
    for (const ZipWriterEntry& entry : entries) {
        if (!IsFolder(entry)) {
            // The comparison is made before adding, so the sum stops at UINT64_MAX and cannot
            // wrap.
            total = entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;
        }
    }
    return total;
}

void CheckArguments(const std::vector<ZipWriterEntry>& entries, int level, ZipWriterHost& host) {
    if (level != kZipStoreLevel && (level < 1 || level > kMaxLevel)) {
        host.Fail("compression level " + std::to_string(level) + " is not one of 0 (store) to 9");
    }
    for (const ZipWriterEntry& entry : entries) {
        if (entry.name.size() > kMaxNameBytes) {
            // Its start names it well enough, cut where no UTF-8 sequence is.
            size_t shown = 60;
            while (shown > 0 && (static_cast<unsigned char>(entry.name[shown]) & 0xC0) == 0x80) {
                --shown;
            }
            host.Fail("cannot pack " + entry.name.substr(0, shown) + "...: its name is " +
                      std::to_string(entry.name.size()) + " bytes long, and a ZIP entry's name holds " +
                      std::to_string(kMaxNameBytes) + " at most");
        }
    }
}

} // namespace

void WriteZipArchive(const std::vector<ZipWriterEntry>& entries, int level,
                     const std::function<std::unique_ptr<ZipContentSource>(size_t index)>& open,
                     ZipOutput& output, ZipWriterHost& host) {
    CheckArguments(entries, level, host);
    host.Started(TotalFileBytes(entries));
    ZipEntryDataWriter data(level, output, host);
    std::string directory;
    uint64_t done = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        host.StopIfCancelled();
        const ZipWriterEntry& entry = entries[index];
        ZipHeaderFields fields;
        fields.name = entry.name;
        fields.modified = entry.modified;
        fields.localHeaderOffset = output.Position();
        if (IsFolder(entry)) {
            WriteRecord(output, LocalHeader(fields));
        } else {
            const std::unique_ptr<ZipContentSource> source = open(index);
            // The listed size decides the header's length; the CRC-32 and compressed size come after.
            fields.uncompressedSize = entry.size;
            WriteRecord(output, LocalHeader(fields));
            const ZipEntryData written = data.Write(*source, entry.name, entry.size, done);
            fields.method = written.method;
            fields.crc32 = written.crc32;
            fields.compressedSize = written.compressedSize;
            const uint64_t end = output.Position();
            output.Seek(fields.localHeaderOffset);
            WriteRecord(output, LocalHeader(fields));
            output.Seek(end);
            done += entry.size;
        }
        directory += CentralHeader(fields);
    }
    host.StopIfCancelled();
    const uint64_t directoryOffset = output.Position();
    WriteRecord(output, directory);
    WriteRecord(output, EndRecords(entries.size(), directoryOffset, directory.size()));
}
