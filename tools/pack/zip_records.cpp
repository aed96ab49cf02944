#include "tools/pack/zip_records.h"

#include "package/zip/zip_format.h"
#include "tools/pack/zip_bytes.h"
#include "tools/pack/zip_entry_times.h"

namespace {

constexpr uint16_t kMadeByUnix63 = (3 << 8) | 63;
constexpr uint16_t kNeeded20 = 20; // folders and deflate
constexpr uint16_t kNeeded45 = 45; // ZIP64 forms
constexpr uint32_t kFileAttributes = 0100644u << 16;
constexpr uint32_t kFolderAttributes = (040755u << 16) | 0x10; // Unix mode, then the DOS folder bit

// A header field this wide holds all-ones when the value is in the ZIP64 field instead.
constexpr uint64_t kMask32 = 0xFFFFFFFF;
constexpr uint64_t kMask16 = 0xFFFF;
constexpr uint64_t kZip64EndBodySize = 44; // after its signature and this size

bool Fits32(uint64_t value) {
    return value < kMask32;
}

uint32_t Field32(uint64_t value) {
    return static_cast<uint32_t>(Fits32(value) ? value : kMask32);
}

bool IsFolder(const ZipHeaderFields& fields) {
    return !fields.name.empty() && fields.name.back() == '/';
}

// The local and central headers agree on the version needed: a ZIP64 form in either needs 4.5. The
// compressed size never passes the uncompressed one (deflate that does not shrink is stored).
uint16_t VersionNeeded(const ZipHeaderFields& fields) {
    return Fits32(fields.uncompressedSize) && Fits32(fields.localHeaderOffset) ? kNeeded20 : kNeeded45;
}

// Version needed through the name's length: the part both headers share after their first fields.
void PutCommonFields(std::string& record, const ZipHeaderFields& fields, uint32_t compressed,
                     uint32_t uncompressed, size_t extraSize) {
    const DosDateTime dos = ToDosDateTime(fields.modified);
    PutLe16(record, VersionNeeded(fields));
    PutLe16(record, kFlagUtf8);
    PutLe16(record, fields.method);
    PutLe16(record, dos.time);
    PutLe16(record, dos.date);
    PutLe32(record, fields.crc32);
    PutLe32(record, compressed);
    PutLe32(record, uncompressed);
    PutLe16(record, static_cast<uint16_t>(fields.name.size()));
    PutLe16(record, static_cast<uint16_t>(extraSize));
}

std::string Zip64Field(const std::string& body) {
    std::string field;
    PutLe16(field, kZip64Id);
    PutLe16(field, static_cast<uint16_t>(body.size()));
    return field + body;
}

} // namespace

std::string LocalHeader(const ZipHeaderFields& fields) {
    // A local ZIP64 field holds both sizes (APPNOTE 4.5.3), both header fields then all-ones.
    const bool wide = !Fits32(fields.uncompressedSize);
    std::string extra;
    if (wide) {
        std::string sizes;
        PutLe64(sizes, fields.uncompressedSize);
        PutLe64(sizes, fields.compressedSize);
        extra = Zip64Field(sizes);
    }
    extra += TimeExtraField(fields.modified);

    std::string record;
    PutLe32(record, kLocalSignature);
    PutCommonFields(record, fields, wide ? static_cast<uint32_t>(kMask32) : Field32(fields.compressedSize),
                    Field32(fields.uncompressedSize), extra.size());
    return record + fields.name + extra;
}

std::string CentralHeader(const ZipHeaderFields& fields) {
    // Only the values that do not fit, in this order (APPNOTE 4.5.3).
    std::string wide;
    for (const uint64_t value : {fields.uncompressedSize, fields.compressedSize, fields.localHeaderOffset}) {
        if (!Fits32(value)) {
            PutLe64(wide, value);
        }
    }
    const std::string extra = (wide.empty() ? "" : Zip64Field(wide)) + TimeExtraField(fields.modified);

    std::string record;
    PutLe32(record, kCentralSignature);
    PutLe16(record, kMadeByUnix63);
    PutCommonFields(record, fields, Field32(fields.compressedSize), Field32(fields.uncompressedSize),
                    extra.size());
    PutLe16(record, 0); // comment length
    PutLe16(record, 0); // disk number start
    PutLe16(record, 0); // internal attributes
    PutLe32(record, IsFolder(fields) ? kFolderAttributes : kFileAttributes);
    PutLe32(record, Field32(fields.localHeaderOffset));
    return record + fields.name + extra;
}

std::string EndRecords(uint64_t entryCount, uint64_t directoryOffset, uint64_t directorySize) {
    const bool countFits = entryCount < kMask16;
    std::string records;
    if (!countFits || !Fits32(directoryOffset) || !Fits32(directorySize)) {
        const uint64_t zip64EndOffset = directoryOffset + directorySize;
        PutLe32(records, kZip64EndSignature);
        PutLe64(records, kZip64EndBodySize);
        PutLe16(records, kMadeByUnix63);
        PutLe16(records, kNeeded45);
        PutLe32(records, 0);          // this disk
        PutLe32(records, 0);          // the directory's disk
        PutLe64(records, entryCount); // on this disk
        PutLe64(records, entryCount);
        PutLe64(records, directorySize);
        PutLe64(records, directoryOffset);

        PutLe32(records, kZip64LocatorSignature);
        PutLe32(records, 0); // the ZIP64 end record's disk
        PutLe64(records, zip64EndOffset);
        PutLe32(records, 1); // disks in all
    }
    const uint16_t count = static_cast<uint16_t>(countFits ? entryCount : kMask16);
    PutLe32(records, kEndSignature);
    PutLe16(records, 0);     // this disk
    PutLe16(records, 0);     // the directory's disk
    PutLe16(records, count); // on this disk
    PutLe16(records, count);
    PutLe32(records, Field32(directorySize));
    PutLe32(records, Field32(directoryOffset));
    PutLe16(records, 0); // comment length
    return records;
}
