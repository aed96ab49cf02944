/*
 * Builds ZIP archives as byte strings, including ones whose headers contradict their data.
 * BuildTestZip grows two strings side by side, the local headers with their data and the central
 * headers, so that each central header can record where its local one begins; it then joins them
 * and adds the end records. The Put helpers append little-endian fields, the extra-field functions
 * make blocks for the entries to carry, and the Poke functions alter an archive that is already
 * built.
 */
#include "tests/package/zip/zip_writer.h"

#include <zlib.h>

#include <random>
#include <stdexcept>

namespace {

// Higher bits are dropped without notice: 0x10005 is written as 5. Lengths of names, extra fields
// and comments must therefore stay below 65536.
void Put16(std::string& out, uint64_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string& out, uint64_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}
void Put64(std::string& out, uint64_t value) {
    Put32(out, value & 0xFFFFFFFF);
    Put32(out, value >> 32);
}

// All ones in a 32-bit field sends the reader to the ZIP64 value instead.
constexpr uint32_t kMasked32 = 0xFFFFFFFF;

// The values carry no labels, so their order matters: uncompressed size, compressed size, then
// offset.
std::string Zip64Extra(const std::vector<uint64_t>& values) {
    std::string extra;
    Put16(extra, 0x0001);
    Put16(extra, values.size() * 8);
    for (const uint64_t value : values) {
        Put64(extra, value);
    }
    return extra;
}

} // namespace

std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits give bare deflate data without the zlib header and checksum, which is
    // the form ZIP stores.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // With room for the worst case, one call with Z_FINISH must reach the end of the stream; any
    // other result is an error.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string NtfsTimesExtra(uint64_t mtime, uint64_t atime, uint64_t ctime) {
    std::string extra;
    Put16(extra, 0x000A);
    // 4 reserved bytes, 2 for the tag, 2 for its length and 24 for the three times make 32.
    Put16(extra, 32);
    Put32(extra, 0);
    Put16(extra, 0x0001);
    Put16(extra, 24);
    Put64(extra, mtime);
    Put64(extra, atime);
    Put64(extra, ctime);
    return extra;
}

// The flags are not checked against the number of times, so flags 7 with one time gives a field of
// 5 bytes that announces more than it holds, as a central copy may.
std::string UnixTimesExtra(uint8_t flags, const std::vector<int32_t>& times) {
    std::string extra;
    Put16(extra, 0x5455);
    Put16(extra, 1 + 4 * times.size());
    extra.push_back(static_cast<char>(flags));
    for (const int32_t time : times) {
        // The cast keeps the bit pattern of a negative time: -86400 is written as 0xFFFEAE80.
        Put32(extra, static_cast<uint32_t>(time));
    }
    return extra;
}

std::string BuildTestZip(const std::vector<TestZipEntry>& entries, const TestZipLayout& layout) {
    std::string body;
    std::string central;
    for (const TestZipEntry& entry : entries) {
        std::string compressed = entry.deflate ? RawDeflate(entry.data) : entry.data;
        // The cut must not exceed the compressed size, or the subtraction wraps. It comes before
        // the append, so using both replaces the tail.
        compressed.resize(compressed.size() - entry.cutCompressed);
        compressed += entry.appendCompressed;
        // Size and CRC describe the original content, whatever was cut or appended, unless the
        // entry overrides them.
        const uint64_t size = entry.declaredSize.value_or(entry.data.size());
        const uint16_t method = entry.deflate ? 8 : entry.method;
        const uint32_t crc = entry.crc.value_or(static_cast<uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))));
        // Taken before this entry's header is added to the body, so it points at that header,
        // counted from the start of the file.
        const uint64_t offset = layout.startOffset + body.size();
        // The local field holds the two sizes only; the central one adds the offset, which a local
        // header has no place for.
        const std::string localExtra =
            (entry.zip64 ? Zip64Extra({size, compressed.size()}) : "") + entry.localExtra;
        const std::string centralExtra =
            (entry.zip64 ? Zip64Extra({size, compressed.size(), offset}) : "") + entry.centralExtra;

        // The run of fields that the local and the central header share, from "version needed" on.
        const auto putShared = [&](std::string& out, size_t extraSize) {
            // Version 4.5 is the one that brought ZIP64; 2.0 covers deflate and folders.
            Put16(out, entry.zip64 ? 45 : 20);
            Put16(out, entry.flags);
            Put16(out, method);
            Put16(out, entry.dosTime);
            Put16(out, entry.dosDate);
            Put32(out, crc);
            Put32(out, entry.zip64 ? kMasked32 : compressed.size());
            Put32(out, entry.zip64 ? kMasked32 : size);
            Put16(out, entry.name.size());
            Put16(out, extraSize);
        };
        Put32(body, 0x04034b50);
        putShared(body, localExtra.size());
        body += entry.name + localExtra + compressed;

        Put32(central, 0x02014b50);
        Put16(central, 0x031E); // made by Unix, 3.0
        putShared(central, centralExtra.size());
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, 0); // external attributes
        Put32(central, entry.zip64 ? kMasked32 : offset);
        central += entry.name + centralExtra;
    }
    const uint64_t centralOffset = layout.startOffset + body.size();
    std::string out = body + central;
    if (layout.zip64End) {
        // Must be read before the record is appended, since the locator points to its beginning.
        const uint64_t zip64EndOffset = layout.startOffset + out.size();
        Put32(out, 0x06064b50);
        // Length of the rest of the record: two 2-byte, two 4-byte and four 8-byte fields make 44.
        Put64(out, 44);
        Put16(out, 45);
        Put16(out, 45);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, entries.size());
        Put64(out, entries.size());
        Put64(out, central.size());
        Put64(out, centralOffset);
        Put32(out, 0x07064b50);
        Put32(out, 0);
        Put64(out, zip64EndOffset);
        Put32(out, 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, layout.zip64End ? 0xFFFF : entries.size());
    Put16(out, layout.zip64End ? 0xFFFF : entries.size());
    Put32(out, layout.zip64End ? kMasked32 : central.size());
    Put32(out, layout.zip64End ? kMasked32 : centralOffset);
    Put16(out, layout.comment.size());
    out += layout.comment;
    return out;
}

// at() throws when the position lies beyond the end, so a wrong offset cannot write outside the
// string.
void Poke16(std::string& bytes, size_t at, uint16_t value) {
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

void Poke32(std::string& bytes, size_t at, uint32_t value) {
    Poke16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    Poke16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Positions are indexes into the string, without the layout's startOffset, so they can be handed
// to the Poke functions.
std::vector<size_t> CentralHeaderOffsets(const std::string& zip) {
    std::vector<size_t> offsets;
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
        offsets.push_back(at);
    }
    return offsets;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes with any library.
std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}
