/*
 * Lists an archive's entries through three separate ZIP implementations and reduces each to
 * ReadBackEntry records that can be compared field by field, with content hashed piece by piece.
 * Python runs as a child process whose tab-separated lines are parsed here, while libzip and the
 * launcher's reader run in this process. A refusal by Python or libzip is thrown; one by the
 * launcher's reader is added to the result's problems. The functions share no state and may be
 * called in any order.
 */
#include "zip_read_back.h"

#include <openssl/evp.h>
#include <sstream>
#include <stdexcept>
#include <zip.h>

#include "package/zip/zip_byte_source.h"
#include "package/zip/zip_directory.h"
#include "package/zip/zip_entry_reader.h"
#include "tools/pack/open_file_source.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/zip_input.h"

namespace {

constexpr size_t kPieceSize = 1 << 20;

// Owns one OpenSSL context, so copying is deleted: two owners would free it twice.
class Sha256 {
  public:
    Sha256() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(context_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t size) { EVP_DigestUpdate(context_, data, size); }

    // Finishes the digest, so it is called once, after the last Update. Without any Update it
    // gives the digest of empty input, which is what folder entries get in ReadWithLauncher.
    std::string Hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_, digest, &size);
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < size; ++i) {
            // High half first: byte 0xA7 becomes 'a', then '7'.
            hex += kDigits[digest[i] >> 4];
            hex += kDigits[digest[i] & 15];
        }
        return hex;
    }

  private:
    EVP_MD_CTX* context_;
};

// Takes two digits per byte, so "2f61" gives "/a"; a lone last digit is dropped. Names arrive in
// hex, so a tab or line break in a stored name cannot split the line.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) {
        fields.push_back(field);
    }
    // getline yields nothing after a final tab: "a\t" gives only "a". The empty last field is
    // added here, or the count of 13 would fail for an entry without extra fields.
    if (!line.empty() && line.back() == '\t') {
        fields.emplace_back(); // no extra fields
    }
    return fields;
}

PythonEntry ParsePythonLine(const std::string& line) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 13) {
        throw std::runtime_error("zip_read_back.py wrote an unexpected line: " + line);
    }
    PythonEntry entry;
    // The order follows ReadBackEntry's declaration; the CRC is written in hex, the sizes, method
    // and time in decimal.
    entry.read = {FromHex(f[0]),
                  std::stoull(f[1]),
                  std::stoull(f[2]),
                  static_cast<uint16_t>(std::stoi(f[3])),
                  static_cast<uint32_t>(std::stoul(f[4], nullptr, 16)),
                  std::stoll(f[5]),
                  f[6]};
    entry.flags = static_cast<uint16_t>(std::stoul(f[7], nullptr, 16));
    entry.madeBySystem = std::stoi(f[8]);
    entry.madeByVersion = std::stoi(f[9]);
    entry.versionNeeded = std::stoi(f[10]);
    entry.externalAttributes = static_cast<uint32_t>(std::stoul(f[11], nullptr, 16));
    entry.extraIds = f[12];
    return entry;
}

bool IsFolderName(const std::string& name) {
    return !name.empty() && name.back() == '/';
}

} // namespace

std::string Sha256Hex(const std::string& bytes) {
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.Hex();
}

// A read of 0 bytes ends the loop. The source is left at its end, so it needs a Rewind before it
// is read again.
std::string Sha256Hex(ZipContentSource& source) {
    Sha256 digest;
    std::vector<uint8_t> buffer(kPieceSize);
    while (const size_t got = source.Read(buffer.data(), buffer.size())) {
        digest.Update(buffer.data(), got);
    }
    return digest.Hex();
}

std::vector<std::vector<PythonEntry>> ReadWithPython(const std::vector<std::filesystem::path>& archives) {
    std::string command = "python3 '" ZIP_READ_BACK_SCRIPT "'";
    for (const std::filesystem::path& archive : archives) {
        command += " '" + archive.string() + "'";
    }
    // Error output joins the pipe so that a Python traceback ends up in the exception's text.
    command += " 2>&1";
    std::FILE* const pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot start python3");
    }
    std::string output;
    char piece[4096];
    // Drained to the end before pclose, as a child blocked on a full pipe would not exit.
    while (const size_t got = std::fread(piece, 1, sizeof piece, pipe)) {
        output.append(piece, got);
    }
    // The exit status is checked before parsing, or a traceback would be reported as a malformed
    // line.
    if (pclose(pipe) != 0) {
        throw std::runtime_error("Python's zipfile refused an archive:\n" + output);
    }
    std::vector<std::vector<PythonEntry>> listed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Each such line opens a new list, so an archive without entries still gets its empty one.
        // An entry line starts with hex digits or a tab and cannot be taken for it.
        if (line.rfind("archive ", 0) == 0) {
            listed.emplace_back();
        } else if (listed.empty()) {
            throw std::runtime_error("zip_read_back.py wrote an unexpected line: " + line);
        } else {
            listed.back().push_back(ParsePythonLine(line));
        }
    }
    return listed;
}

namespace {

// When zip_open fails there is no archive handle to ask, only a code. The text belongs to the
// error object and is copied before that is released.
std::string LibzipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

std::vector<ReadBackEntry> ReadWithLibzip(const std::filesystem::path& archive) {
    int code = 0;
    zip_t* const zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (zip == nullptr) {
        throw std::runtime_error("libzip refused " + archive.string() + ": " + LibzipError(code));
    }
    std::vector<ReadBackEntry> entries;
    std::vector<uint8_t> buffer(kPieceSize);
    // Failures are kept here rather than thrown in the loop, so that zip_discard runs first.
    std::string failure;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count && failure.empty(); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_file_t* const file = zip_fopen_index(zip, index, 0);
        if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0 || file == nullptr) {
            failure = zip_strerror(zip);
            break;
        }
        Sha256 digest;
        zip_int64_t got = 0;
        while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) {
            digest.Update(buffer.data(), static_cast<size_t>(got));
        }
        // The message is taken before zip_fclose frees the file it belongs to. The entry is still
        // added below, but the throw after the loop drops the whole list.
        if (got < 0) {
            failure = std::string(stat.name) + ": " + zip_file_strerror(file);
        }
        zip_fclose(file);
        entries.push_back({zip_get_name(zip, index, ZIP_FL_ENC_RAW), stat.size, stat.comp_size,
                           stat.comp_method, stat.crc, stat.mtime, digest.Hex()});
    }
    // Closes without writing anything. The names were copied into the entries, so they outlive the
    // archive.
    zip_discard(zip);
    if (!failure.empty()) {
        throw std::runtime_error("libzip cannot read " + archive.string() + ": " + failure);
    }
    return entries;
}

// Joins two views by index: name, size and time come from ReadZipInput, compressed size, method
// and CRC from ReadZipDirectory.
LauncherReadBack ReadWithLauncher(const std::filesystem::path& archive) {
    LauncherReadBack result;
    const ZipInput input = ReadZipInput(archive.string());
    result.problems = input.problems;
    uint64_t size = 0;
    const PackagerFile file = OpenRegularFile(archive.string(), size);
    const OpenFileSource source(file.get(), size);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    // Equal counts keep the indexing below in range; otherwise the result returns with no entries.
    if (!directory || directory->entries.size() != input.entries.size()) {
        result.problems.push_back("the launcher's directory reader refuses it");
        return result;
    }
    std::vector<uint8_t> buffer(kPieceSize);
    for (size_t i = 0; i < input.entries.size(); ++i) {
        const ZipEntry& entry = directory->entries[i];
        Sha256 digest;
        if (!IsFolderName(entry.name)) {
            ZipEntryReader reader(source, entry);
            reader.Start();
            // The body runs before the test, so an entry with nothing remaining still gets one
            // Read and its status is checked.
            do {
                size_t produced = 0;
                if (reader.Read(buffer.data(), buffer.size(), produced) != ZipReadStatus::kOk) {
                    result.problems.push_back(entry.name + ": the entry reader fails");
                    // Leaves only the inner loop. The entry is still recorded, with the digest of
                    // what was read so far, so entries and utf8Marked stay equally long.
                    break;
                }
                digest.Update(buffer.data(), produced);
            } while (reader.Remaining() != 0);
        }
        result.entries.push_back({input.entries[i].name.stored, input.entries[i].size, entry.compressedSize,
                                  entry.method, entry.crc32, input.entries[i].modified, digest.Hex()});
        result.utf8Marked.push_back(input.entries[i].name.utf8Marked);
    }
    return result;
}

// Looks for the locator's signature right before a 22-byte end record, that is, one without an
// archive comment. In a 1000-byte file it reads at 1000 - 22 - 20 = 958.
bool HasZip64EndRecords(const std::filesystem::path& archive) {
    constexpr size_t kEndSize = 22;
    constexpr size_t kLocatorSize = 20;
    uint64_t size = 0;
    const PackagerFile file = OpenRegularFile(archive.string(), size);
    const OpenFileSource source(file.get(), size);
    uint8_t signature[4] = {};
    // The size is tested first because the unsigned subtraction would wrap on a shorter file.
    return source.Size() >= kEndSize + kLocatorSize &&
           source.ReadAt(source.Size() - kEndSize - kLocatorSize, signature, sizeof signature) &&
           signature[0] == 'P' && signature[1] == 'K' && signature[2] == 6 && signature[3] == 7;
}
