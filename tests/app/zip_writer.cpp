/*
 * Builds a whole ZIP archive in memory in one forward pass: the entries, then the central
 * directory, then the end record. BuildZip appends everything to one ByteSink, whose length
 * doubles as the current file offset, so an offset must be taken before the bytes it points at are
 * written. Both headers of an entry get their shared fields and extra field from the same helpers,
 * which keeps the two copies equal.
 */
#include "zip_writer.h"

namespace {

// Fixed DOS stamp of every entry: 2020-06-15 12:34:56.
constexpr uint16_t kDosDate = ((2020 - 1980) << 9) | (6 << 5) | 15;
// DOS time counts seconds in steps of two, so 56 is stored as 28 and the whole value is 0x645C.
constexpr uint16_t kDosTime = (12 << 11) | (34 << 5) | (56 / 2);

uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // The cast stops a signed char from being sign-extended: byte 0x80 would otherwise also
        // flip the upper 24 bits of crc.
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // The negated low bit is a mask of all ones or zero, so the polynomial is applied only
            // when the bit shifted out is 1.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

class ByteSink {
  public:
    void U16(uint32_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void Text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    std::vector<uint8_t> bytes;

  private:
    void Le(uint64_t v, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
};

uint64_t Ticks(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

std::string NtfsExtra(const TestZipEntry& entry) {
    // An empty string makes CommonFields write an extra length of 0, and Text then adds nothing.
    if (!entry.hasNtfsTimes) {
        return {};
    }
    ByteSink extra;
    extra.U16(0x000A);
    // The 32 bytes that follow are 4 reserved, 2 for the tag, 2 for its size and 24 for three
    // 8-byte times.
    extra.U16(32);
    extra.U32(0);
    extra.U16(0x0001);
    extra.U16(24);
    extra.U64(Ticks(entry.mtime));
    extra.U64(Ticks(entry.atime));
    extra.U64(Ticks(entry.ctime));
    return std::string(extra.bytes.begin(), extra.bytes.end());
}

// The fields that local and central headers share, from "version needed" to "extra length".
void CommonFields(ByteSink& out, const TestZipEntry& entry, const std::string& extra) {
    out.U16(20);
    out.U16(0);
    out.U16(0); // stored
    out.U16(kDosTime);
    out.U16(kDosDate);
    out.U32(Crc32(entry.data));
    // Stored data is not compressed, so the compressed and uncompressed sizes are the same number.
    out.U32(static_cast<uint32_t>(entry.data.size()));
    out.U32(static_cast<uint32_t>(entry.data.size()));
    out.U16(static_cast<uint32_t>(entry.name.size()));
    out.U16(static_cast<uint32_t>(extra.size()));
}

} // namespace

std::vector<uint8_t> BuildZip(const std::vector<TestZipEntry>& entries) {
    ByteSink file;
    std::vector<uint32_t> offsets;
    for (const TestZipEntry& entry : entries) {
        offsets.push_back(static_cast<uint32_t>(file.bytes.size()));
        const std::string extra = NtfsExtra(entry);
        file.U32(0x04034B50);
        CommonFields(file, entry, extra);
        file.Text(entry.name);
        file.Text(extra);
        file.Text(entry.data);
    }
    const auto directoryOffset = static_cast<uint32_t>(file.bytes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const TestZipEntry& entry = entries[i];
        const std::string extra = NtfsExtra(entry);
        // The empty check comes first because back() on an empty string is undefined.
        const bool isFolder = !entry.name.empty() && entry.name.back() == '/';
        file.U32(0x02014B50);
        file.U16(20); // made by MS-DOS (FAT attributes)
        CommonFields(file, entry, extra);
        file.U16(0); // comment
        file.U16(0); // disk
        file.U16(0); // internal attributes
        file.U32(isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
        file.U32(offsets[i]);
        file.Text(entry.name);
        file.Text(extra);
    }
    const auto directorySize = static_cast<uint32_t>(file.bytes.size()) - directoryOffset;
    file.U32(0x06054B50);
    file.U16(0);
    file.U16(0);
    // The archive is a single disk, so the entry count on this disk equals the total.
    file.U16(static_cast<uint32_t>(entries.size()));
    file.U16(static_cast<uint32_t>(entries.size()));
    file.U32(directorySize);
    file.U32(directoryOffset);
    file.U16(0);
    return file.bytes;
}
