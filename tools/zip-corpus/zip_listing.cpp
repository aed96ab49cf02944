// zip-listing (reader | libzip) ARCHIVE: one line per entry (libzip opened as most programs do, without
// its consistency checks), "name-hex<TAB>folder<TAB>size<TAB>crc32",
// the name as UTF-8 (reader: the stored bytes read as Latin-1 unless UTF-8 or a Unicode Path field
// names it; libzip: its guess), the size and CRC-32 of the content actually read; then "accepted", or
// one line "refused: REASON". The reader's view is the launcher's storage: directory, tree, methods,
// and every file read whole with its sizes and CRC-32 checked.
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package/utf8.h"
#include "package/zip/zip_directory.h"
#include "package/zip/zip_entry_reader.h"
#include "package/zip/zip_names.h"
#include "package/zip/zip_tree.h"

namespace {

// Serves the archive straight from the string it refers to, without a copy, so that string must
// outlive the source and every entry reader made on it. ByReader meets this by taking the bytes
// from main for its whole run.
class MemorySource final : public ZipByteSource {
  public:
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const override {
        // Testing count first keeps size - count from wrapping below zero, and offset + count,
        // which could overflow, is never formed. With 100 bytes and a count of 10, offset 90
        // passes and 91 is refused.
        if (count > bytes_.size() || offset > bytes_.size() - count) {
            return false;
        }
        std::memcpy(buffer, bytes_.data() + offset, count);
        return true;
    }

  private:
    const std::string& bytes_;
};

// Two digits for each byte, so a tab or line break inside a name cannot split the output line or
// its columns.
std::string Hex(const std::string& bytes) {
    std::string hex;
    char digits[3];
    for (const char c : bytes) {
        // The cast matters where char is signed: byte 0xE9 would otherwise reach the format as a
        // negative int, print as "ffffffe9" and be cut to "ff" by the three-byte buffer.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

std::string Utf8(const std::wstring& name) {
    std::string out;
    for (const wchar_t c : name) {
        AppendUtf8(out, static_cast<uint32_t>(c));
    }
    return out;
}

// A refusal is a result of the tool, not a failure of it, so the exit status is 0 as for an
// accepted archive; main keeps 1 for an unreadable file and 2 for wrong usage.
int Refuse(const std::string& reason) {
    std::printf("refused: %s\n", reason.c_str());
    return 0;
}

int ByReader(const std::string& bytes) {
    const MemorySource source(bytes);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    if (!directory) {
        return Refuse("directory");
    }
    if (!ZipTree::Build(*directory)) {
        return Refuse("names or tree");
    }
    std::vector<uint8_t> buffer(64 * 1024);
    // Lines are held back until the last entry has been read, so a refusal halfway prints its one
    // line and no partial listing.
    std::vector<std::string> lines;
    for (const ZipEntry& entry : directory->entries) {
        const std::wstring name = *DecodeZipName(entry.name, entry.utf8Name);
        const bool folder = name.back() == L'/' || name.back() == L'\\';
        uint64_t size = 0;
        // This call gives zlib's starting value, 0, which a folder and an empty file keep in their
        // lines.
        uLong crc = crc32(0, Z_NULL, 0);
        if (!folder) {
            if (CheckZipEntrySupport(entry) != ZipEntrySupport::kSupported) {
                return Refuse("method or encryption");
            }
            ZipEntryReader reader(source, entry);
            if (!reader.Start()) {
                return Refuse("memory");
            }
            // The body runs before Remaining is tested, so an entry of size zero also gets one
            // Read, whose status can still refuse it.
            do {
                size_t produced = 0;
                if (reader.Read(buffer.data(), buffer.size(), produced) != ZipReadStatus::kOk) {
                    return Refuse("data");
                }
                crc = crc32(crc, buffer.data(), static_cast<uInt>(produced));
                size += produced;
            } while (reader.Remaining() != 0);
        }
        lines.push_back(Hex(Utf8(name)) + "\t" + (folder ? "1" : "0") + "\t" + std::to_string(size) + "\t" +
                        std::to_string(crc));
    }
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    std::printf("accepted\n");
    return 0;
}

int ByLibzip(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The zero leaves ownership of the bytes with the caller: libzip reads them in place, so they
    // must stay valid until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // A successful open hands the source to the archive, which then frees it; after a failed
        // open it still belongs to this function.
        zip_source_free(source);
        return Refuse(zip_error_strerror(&error));
    }
    std::vector<std::string> lines;
    std::vector<char> buffer(64 * 1024);
    std::string refusal;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0) && refusal.empty(); ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name == nullptr) {
            refusal = zip_strerror(archive);
            break;
        }
        const std::string text(name);
        // The same trailing-separator rule as in ByReader, so the folder columns agree. An empty
        // name is ruled out first because back() needs a character.
        const bool folder = !text.empty() && (text.back() == '/' || text.back() == '\\');
        uint64_t size = 0;
        uLong crc = crc32(0, Z_NULL, 0);
        if (!folder) {
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            if (file == nullptr) {
                refusal = zip_strerror(archive);
                break;
            }
            zip_int64_t got = 0;
            // The loop ends on 0 at the end of the data and on -1 for an error; the sign of got
            // tells them apart afterwards.
            while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) {
                crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
                size += static_cast<uint64_t>(got);
            }
            if (got < 0) {
                // The message is copied before zip_fclose frees the file that holds it. The line
                // added below is then dropped, because a refusal ends the loop and suppresses the
                // listing.
                refusal = zip_file_strerror(file);
            }
            zip_fclose(file);
        }
        lines.push_back(Hex(text) + "\t" + (folder ? "1" : "0") + "\t" + std::to_string(size) + "\t" +
                        std::to_string(crc));
    }
    // Closes without writing anything back. The refusal is a string of its own, so it outlives the
    // archive.
    zip_discard(archive);
    if (!refusal.empty()) {
        return Refuse(refusal);
    }
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
    std::printf("accepted\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zip-listing (reader | libzip) ARCHIVE\n");
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "zip-listing: cannot read %s\n", argv[2]);
        return 1;
    }
    // The extra parentheses make this a variable; without them the line would declare a function
    // named bytes.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return std::strcmp(argv[1], "libzip") == 0 ? ByLibzip(bytes) : ByReader(bytes);
}
