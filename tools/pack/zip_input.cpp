/*
 * Lists the entries of a ZIP archive and collects the reasons why the launcher would refuse it. An
 * unreadable directory ends the work at once, since nothing else can be checked without it.
 * Otherwise the names are checked together, then the tree they form, and then the files are read
 * through one shared buffer. Problems found in the archive are gathered as text, so one run can
 * show several, while signals and lack of memory are thrown.
 */
#include "tools/pack/zip_input.h"

#include <ctime>
#include <new>

#include "package/zip/zip_byte_source.h"
#include "package/zip/zip_directory.h"
#include "package/zip/zip_entry_reader.h"
#include "package/zip/zip_refusal_text.h"
#include "package/zip/zip_tree.h"
#include "tools/pack/entry_names.h"
#include "tools/pack/interrupt.h"
#include "tools/pack/open_file_source.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/progress.h"

namespace {

constexpr size_t kPieceSize = 64 * 1024;

std::string Quoted(const std::string& name) {
    return "\"" + Printable(name) + "\"";
}

// Accepts a backslash too, so "docs\" is taken for a folder: its size is left out of the progress
// total and its data is not read.
bool IsFolderName(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The entry's last-write time as the launcher gives it: the NTFS or extended timestamp, else the DOS
// time read as local time.
time_t ModifiedTime(const ZipEntry& entry) {
    if (entry.times) {
        constexpr uint64_t kTicksPerSecond = 10000000;
        constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
        // Ticks are 100 ns counted from 1601, so 116444736000000000 gives 11644473600 seconds and
        // then 0, the start of 1970. The cast to a signed type comes before the subtraction so
        // that earlier times turn out negative.
        return static_cast<time_t>(static_cast<int64_t>(entry.times->mtime / kTicksPerSecond) -
                                   kSecondsFrom1601To1970);
    }
    struct tm local = {};
    // DOS years count from 1980 and tm_year from 1900, hence the 80. The date 0x5A21 splits into
    // 45, 1 and 1: tm_year 125, tm_mon 0 and tm_mday 1, which is 1 January 2025.
    local.tm_year = 80 + (entry.dosDate >> 9);
    local.tm_mon = ((entry.dosDate >> 5) & 15) - 1;
    local.tm_mday = entry.dosDate & 31;
    local.tm_hour = entry.dosTime >> 11;
    local.tm_min = (entry.dosTime >> 5) & 63;
    local.tm_sec = (entry.dosTime & 31) * 2;
    // Lets mktime work out whether summer time applied, as the DOS fields do not say.
    local.tm_isdst = -1;
    const time_t time = mktime(&local);
    // mktime returns -1 for a time it cannot represent; such an entry gets the start of 1970.
    // Fields out of range are carried over instead: an all-zero date becomes 30 November 1979.
    return time == static_cast<time_t>(-1) ? 0 : time;
}

// Why the launcher would not present the entry's content, or nothing.
std::string SupportProblem(const ZipEntry& entry) {
    switch (CheckZipEntrySupport(entry)) {
    case ZipEntrySupport::kUnsupported:
        return entry.encrypted ? "it is encrypted, which the launcher does not unpack"
                               : "its method " + std::to_string(entry.method) +
                                     " is not one the launcher unpacks (0 stored, 8 deflate)";
    case ZipEntrySupport::kCorrupt:
        return "it is stored, but its compressed and uncompressed sizes differ";
    case ZipEntrySupport::kSupported:
        break;
    }
    return "";
}

// Reads the whole entry as the launcher will, checking its sizes and CRC-32.
std::string ReadProblem(const ZipByteSource& source, const ZipEntry& entry, std::vector<uint8_t>& buffer,
                        Progress& progress, uint64_t& done) {
    // done runs on from entry to entry, so progress covers the whole archive. The first fault ends
    // this entry, and only the bytes produced until then are counted.
    ZipEntryReader reader(source, entry);
    if (!reader.Start()) {
        throw std::bad_alloc();
    }
    // One read even for an empty entry: that read checks the CRC-32 and the end of the data.
    do {
        ThrowIfInterrupted();
        size_t produced = 0;
        switch (reader.Read(buffer.data(), buffer.size(), produced)) {
        case ZipReadStatus::kOk:
            break;
        case ZipReadStatus::kCorrupt:
            return "its data is damaged or does not hold its declared size";
        case ZipReadStatus::kCrcMismatch:
            return "its data does not match its CRC-32";
        case ZipReadStatus::kReadFault:
            return "it cannot be read from the archive";
        }
        done += produced;
        progress.Advance(done);
    } while (reader.Remaining() != 0);
    return "";
}

} // namespace

// The handle is borrowed: the caller keeps it open during the call and closes it afterwards.
ZipInput ReadZipInput(FileHandle zip, uint64_t size, const std::string& shownName) {
    const OpenFileSource source(zip, size);
    ZipInput input;
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    if (!directory) {
        input.problems.push_back(
            shownName + ": not a ZIP archive the launcher reads: " + DescribeZipRefusal(directory.Refusal()));
        // entries is still empty here, so a caller must look at problems before it takes the
        // archive for an empty one.
        return input;
    }

    std::vector<EntryName> names;
    uint64_t fileBytes = 0;
    for (const ZipEntry& entry : directory->entries) {
        input.entries.push_back(
            {EntryName{entry.name, entry.utf8Name}, entry.uncompressedSize, ModifiedTime(entry)});
        names.push_back(input.entries.back().name);
        if (!IsFolderName(entry.name)) {
            // The sizes are the archive's claims: saturate rather than wrap.
            fileBytes = entry.uncompressedSize > UINT64_MAX - fileBytes ? UINT64_MAX
                                                                        : fileBytes + entry.uncompressedSize;
        }
    }
    input.problems = EntryNameProblems(names);
    // The tree is built only to see whether it can be, and is then dropped. Names that already
    // have problems skip this step.
    if (input.problems.empty() && !ZipTree::Build(*directory)) {
        input.problems.push_back(shownName + ": its names make more than " +
                                 std::to_string(kMaxZipTreeNodes) +
                                 " files and folders, more than the launcher unpacks");
    }

    std::vector<uint8_t> buffer(kPieceSize);
    Progress progress("check", fileBytes);
    uint64_t done = 0;
    // Runs even when the names or the tree were refused, and goes on after a bad entry, so damaged
    // data is listed in the same run. An entry adds at most one line here, and its data is read
    // only if its method and sizes pass SupportProblem.
    for (const ZipEntry& entry : directory->entries) {
        if (IsFolderName(entry.name)) {
            continue;
        }
        std::string problem = SupportProblem(entry);
        if (problem.empty()) {
            problem = ReadProblem(source, entry, buffer, progress, done);
        }
        if (!problem.empty()) {
            input.problems.push_back(Quoted(entry.name) + ": " + problem);
        }
    }
    return input;
}

ZipInput ReadZipInput(const std::string& zipPath) {
    uint64_t size = 0;
    // OpenRegularFile sets size, so it must run before the call below. file stays in scope until
    // that call returns, which keeps the borrowed handle open.
    const PackagerFile file = OpenRegularFile(zipPath, size);
    return ReadZipInput(file.get(), size, zipPath);
}
