/*
 * Finds and decodes single fields in a ZIP extra block, a run of records that each hold a 16-bit
 * id, a 16-bit size and a body. The decoding functions locate their field through FindField and
 * parse only within its body, so a short body cannot draw bytes from the next field.
 * ExtraFieldsFit walks the whole block on its own and judges only its structure.
 */
#include "package/zip/zip_extra_fields.h"

#include <zlib.h>

#include "package/zip/zip_byte_reader.h"
#include "package/zip/zip_format.h"

namespace {

constexpr uint8_t kUnicodePathVersion = 1;
constexpr uint64_t kAllOnes32 = 0xFFFFFFFFu;
constexpr uint32_t kAllOnes16 = 0xFFFFu;

// The body of the first field with this id, if one fits inside the block.
std::optional<ZipByteReader> FindField(const uint8_t* extra, size_t size, uint16_t id) {
    ZipByteReader block(extra, size);
    uint16_t fieldId = 0;
    uint16_t fieldSize = 0;
    while (block.Le(fieldId) && block.Le(fieldSize)) {
        const uint8_t* body = nullptr;
        // Taking the body also steps over it, so the next header is read from the right place when
        // the id differs.
        if (!block.Bytes(fieldSize, body)) {
            break;
        }
        if (fieldId == id) {
            return ZipByteReader(body, fieldSize);
        }
    }
    return std::nullopt;
}

// An unmasked value succeeds without consuming anything, so the field's next 8 bytes stay for the
// next masked one.
bool ReadIfMasked(ZipByteReader* field, uint64_t& value) {
    if (value != kAllOnes32) {
        return true;
    }
    return field != nullptr && field->Le(value);
}

} // namespace

bool ExtraFieldsFit(const uint8_t* extra, size_t size) {
    ZipByteReader block(extra, size);
    uint16_t fieldId = 0;
    uint16_t fieldSize = 0;
    // Ten bytes holding a field of size 4 leave a 2-byte tail to check; a size of 7 fails, as only
    // 6 bytes follow the header.
    while (block.Remaining() >= 4) {
        block.Le(fieldId);
        block.Le(fieldSize);
        if (!block.Skip(fieldSize)) {
            return false;
        }
    }
    // Writers pad with zeros; other bytes there are a field cut short.
    const uint8_t* tail = nullptr;
    const size_t tailSize = block.Remaining();
    block.Bytes(tailSize, tail);
    for (size_t i = 0; i < tailSize; ++i) {
        if (tail[i] != 0) {
            return false;
        }
    }
    return true;
}

bool ExpandZip64Fields(const uint8_t* extra, size_t size, ZipWideFields& fields) {
    std::optional<ZipByteReader> field = FindField(extra, size, kZip64Id);
    ZipByteReader* const body = field ? &*field : nullptr;
    // The order of these reads matters: with only compressedSize masked, the field's first 8 bytes
    // are that size.
    if (!ReadIfMasked(body, fields.uncompressedSize) || !ReadIfMasked(body, fields.compressedSize) ||
        !ReadIfMasked(body, fields.localHeaderOffset)) {
        return false;
    }
    // The disk number comes last and takes 4 bytes in the field, though its mask is 16 bits wide.
    if (fields.diskStart == kAllOnes16) {
        return body != nullptr && body->Le(fields.diskStart);
    }
    return true;
}

std::optional<ZipFileTimes> ReadNtfsTimes(const uint8_t* extra, size_t size) {
    std::optional<ZipByteReader> field = FindField(extra, size, kNtfsId);
    if (!field || !field->Skip(4)) {
        return std::nullopt;
    }
    uint16_t tag = 0;
    uint16_t tagSize = 0;
    while (field->Le(tag) && field->Le(tagSize)) {
        const uint8_t* body = nullptr;
        if (!field->Bytes(tagSize, body)) {
            break;
        }
        ZipByteReader times(body, tagSize);
        ZipFileTimes result;
        // The three times need 24 bytes; a shorter tag is passed over and the search goes on.
        if (tag == kNtfsTimesTag && times.Le(result.mtime) && times.Le(result.atime) &&
            times.Le(result.ctime)) {
            return result;
        }
    }
    return std::nullopt;
}

std::optional<ZipUnixTimes> ReadExtendedTimestamp(const uint8_t* extra, size_t size) {
    std::optional<ZipByteReader> field = FindField(extra, size, kExtendedTimestampId);
    ZipUnixTimes result;
    if (!field || !field->Le(result.flags)) {
        return std::nullopt;
    }
    std::optional<int32_t>* const slots[] = {&result.mtime, &result.atime, &result.ctime};
    for (int bit = 0; bit < 3; ++bit) {
        uint32_t seconds = 0;
        // A time without its flag takes no bytes: with flags 5, the second value is ctime.
        if ((result.flags & (1u << bit)) != 0 && field->Le(seconds)) {
            *slots[bit] = static_cast<int32_t>(seconds);
        }
    }
    return result;
}

// Second 0 gives 116444736000000000. Even the lowest int32_t stays positive after the shift to
// 1601, so the unsigned cast keeps the value.
uint64_t UnixSecondsToFileTime(int32_t seconds) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    constexpr int64_t kTicksPerSecond = 10000000;
    return static_cast<uint64_t>((static_cast<int64_t>(seconds) + kSecondsFrom1601To1970) * kTicksPerSecond);
}

std::optional<std::string> ReadUnicodePath(const uint8_t* extra, size_t size, std::string_view stored) {
    std::optional<ZipByteReader> field = FindField(extra, size, kUnicodePathId);
    uint8_t version = 0;
    uint32_t storedCrc = 0;
    if (!field || !field->Le(version) || !field->Le(storedCrc) || version != kUnicodePathVersion) {
        return std::nullopt;
    }
    // Names are at most 65,535 bytes (a 16-bit length), well inside zlib's uInt.
    const uLong crc = crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(stored.data()),
                            static_cast<uInt>(stored.size()));
    if (crc != storedCrc) {
        return std::nullopt;
    }
    // The name has no length of its own: it is what follows the 5 bytes read so far, so a 12-byte
    // field holds a 7-byte name.
    const size_t nameSize = field->Remaining();
    const uint8_t* name = nullptr;
    field->Bytes(nameSize, name);
    return std::string(reinterpret_cast<const char*>(name), nameSize);
}
