// The packager's own ZIP writer, held to three readers that share no code with it: the launcher's
// (through ReadZipInput, which refuses whatever the launcher would), Python's zipfile and libzip with
// its consistency checks. Each archive must read back with the same names, sizes, methods, contents
// and times in all three, and carry ZIP64 forms exactly where a value does not fit without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

#include "libzip_reference_writer.h"
#include "tests/common/hostile_names.h"
#include "tests/package/test_files.h"
#include "tools/pack/archive.h"
#include "tools/pack/entry_names.h"
#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/progress.h"
#include "tools/pack/temporary_file.h"
#include "tools/pack/zip_archive_writer.h"
#include "tools/pack/zip_records.h"
#include "zip_read_back.h"
#include "zip_writer_test_io.h"

namespace {

namespace fs = std::filesystem;

// West of UTC by three and a half hours, without daylight saving: a reader that takes the DOS time
// (local) for UTC, or the other way round, is off by 12,600 seconds.
constexpr char kZone[] = "ZWT+3:30";
// An even second in kZone, which the DOS time holds exactly.
constexpr time_t kTime = 1700000000;
constexpr int64_t kDosFirstMoment = 315532800 + 12600; // 1980-01-01 00:00:00 in kZone

struct CaseEntry {
    std::string name;
    std::string content;          // a folder's is empty
    uint16_t method = kZipStored; // as every reader must report it
    time_t modified = kTime;
    int64_t dosSeconds = kTime;    // the DOS time as Python and libzip read it (local time)
    std::string extraIds = "5455"; // the central extra fields: the extended timestamp alone
};

CaseEntry File(const std::string& name, const std::string& content, uint16_t method) {
    CaseEntry entry;
    entry.name = name;
    entry.content = content;
    entry.method = method;
    return entry;
}

CaseEntry Folder(const std::string& name) {
    return File(name, "", kZipStored);
}

struct ArchiveCase {
    std::string label;
    int level = kDefaultLevel;
    std::vector<CaseEntry> entries;
    bool zip64End = false;
};

// What every reader must find for one entry.
struct Expected {
    std::string name;
    uint64_t size = 0;
    std::string sha256;
    uint16_t method = kZipStored;
    int64_t launcherSeconds = 0; // the launcher reads the exact time from the extra field
    int64_t dosSeconds = 0;
    std::string extraIds;
};

std::vector<Expected> ExpectedOf(const std::vector<CaseEntry>& entries) {
    std::vector<Expected> expected;
    for (const CaseEntry& entry : entries) {
        // Without a time field the launcher falls back to the DOS time, as the others do.
        const int64_t launcherSeconds = entry.extraIds.empty() ? entry.dosSeconds : entry.modified;
        expected.push_back({entry.name, entry.content.size(), Sha256Hex(entry.content), entry.method,
                            launcherSeconds, entry.dosSeconds, entry.extraIds});
    }
    return expected;
}

std::string Text(size_t size) {
    std::string text;
    for (size_t line = 0; text.size() < size; ++line) {
        text += "line " + std::to_string(line) + " of a file that deflates well\n";
    }
    text.resize(size);
    return text;
}

std::string Random(size_t size, uint32_t seed) {
    const std::vector<uint8_t> bytes = RandomBytes(size, seed);
    return std::string(bytes.begin(), bytes.end());
}

void ExpectEntries(const char* reader, const std::vector<Expected>& want,
                   const std::vector<ReadBackEntry>& got, int64_t Expected::*seconds) {
    SCOPED_TRACE(reader);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(Printable(want[i].name));
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].sha256, want[i].sha256);
        EXPECT_EQ(got[i].method, want[i].method);
        EXPECT_EQ(got[i].modified, want[i].*seconds);
        if (want[i].method == kZipStored) {
            EXPECT_EQ(got[i].compressedSize, want[i].size);
        } else {
            EXPECT_LT(got[i].compressedSize, want[i].size);
        }
    }
}

// The three readers over one archive; python is that archive's share of one Python run.
void ExpectReadBack(const fs::path& archive, const std::vector<Expected>& want,
                    const std::vector<PythonEntry>& python, bool zip64End) {
    SCOPED_TRACE(archive.filename().string());
    EXPECT_EQ(HasZip64EndRecords(archive), zip64End);

    const LauncherReadBack launcher = ReadWithLauncher(archive);
    EXPECT_EQ(launcher.problems, std::vector<std::string>{});
    EXPECT_EQ(launcher.utf8Marked, std::vector<bool>(want.size(), true));
    ExpectEntries("the launcher", want, launcher.entries, &Expected::launcherSeconds);

    ExpectEntries("libzip", want, ReadWithLibzip(archive), &Expected::dosSeconds);

    std::vector<ReadBackEntry> pythonRead;
    for (size_t i = 0; i < python.size(); ++i) {
        pythonRead.push_back(python[i].read);
        if (i < want.size()) {
            EXPECT_EQ(python[i].flags, 1u << 11) << Printable(want[i].name); // UTF-8, nothing else
            EXPECT_EQ(python[i].extraIds, want[i].extraIds) << Printable(want[i].name);
        }
    }
    ExpectEntries("Python's zipfile", want, pythonRead, &Expected::dosSeconds);
}

class ZipArchiveWriterTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("TZ", kZone, 1); // Python runs under it too
        tzset();
        Progress::SetQuiet(true);
    }

    fs::path Write(const ArchiveCase& archive) {
        const fs::path path = scratch.Path(std::to_string(written_++) + ".zip");
        std::vector<ZipWriterEntry> entries;
        for (const CaseEntry& entry : archive.entries) {
            entries.push_back({entry.name, entry.content.size(), entry.modified});
        }
        FileOutput output(path);
        WriteZipArchive(
            entries, archive.level,
            [&](size_t index) { return std::make_unique<StringContent>(archive.entries[index].content); },
            output, TestHost());
        output.Close();
        return path;
    }

    // Writes every case, then reads them all back (Python once for all of them).
    void ExpectEveryReaderReadsBack(const std::vector<ArchiveCase>& cases) {
        std::vector<fs::path> archives;
        for (const ArchiveCase& archive : cases) {
            archives.push_back(Write(archive));
        }
        const std::vector<std::vector<PythonEntry>> python = ReadWithPython(archives);
        ASSERT_EQ(python.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].label);
            ExpectReadBack(archives[i], ExpectedOf(cases[i].entries), python[i], cases[i].zip64End);
        }
    }

    // The message that writing entries with these contents throws, or "" when nothing is thrown.
    std::string WriteError(const std::vector<ZipWriterEntry>& entries, int level,
                           const std::function<std::unique_ptr<ZipContentSource>(size_t)>& open) {
        FileOutput output(scratch.Path("refused.zip"));
        try {
            WriteZipArchive(entries, level, open, output, TestHost());
        } catch (const PackError& error) {
            return error.what();
        }
        return "";
    }

    const ScratchFolder scratch;

  private:
    int written_ = 0;
};

// The contents each level gets: stored at level 0; otherwise deflated when deflate shrinks them and
// stored when it does not (random bytes; one byte, which deflate makes three). Sizes around 64 KiB,
// the writer's piece, and the pieces the readers read in.
std::vector<CaseEntry> ContentsAt(int level) {
    const uint16_t deflated = level == kStoreLevel ? kZipStored : kZipDeflated;
    std::vector<CaseEntry> entries = {
        Folder("deep/"),
        Folder("deep/folder/"),
        File("deep/folder/text.txt", Text(1000), deflated),
        File("one byte.txt", "x", kZipStored),
        File("zero", "", kZipStored),
    };
    for (const size_t size : {65535, 65536, 65537, 3 * 65536, 200000}) {
        entries.push_back(File("text " + std::to_string(size), Text(size), deflated));
        entries.push_back(
            File("random " + std::to_string(size), Random(size, static_cast<uint32_t>(size)), kZipStored));
    }
    return entries;
}

TEST_F(ZipArchiveWriterTest, EveryReaderReadsBackWhatWasWritten) {
    std::vector<ArchiveCase> cases = {
        {"an empty archive", kDefaultLevel, {}},
        {"empty files and empty folders",
         kDefaultLevel,
         {Folder("empty/"), Folder("a/"), Folder("a/b/"), File("a/b/zero", "", kZipStored),
          File("zero.txt", "", kZipStored), Folder("z/")}},
    };
    // Its deflated bytes run past the directory that follows the stored ones: they must be cut off.
    cases.push_back(
        {"an incompressible file last", kDefaultLevel, {File("random", Random(1 << 20, 3), kZipStored)}});
    for (const int level : {kStoreLevel, 1, kDefaultLevel, 9}) {
        cases.push_back({"contents at level " + std::to_string(level), level, ContentsAt(level)});
    }
    ExpectEveryReaderReadsBack(cases);
}

// The launcher takes the exact second from the extra field; Python and libzip take the DOS time as
// local time: 2-second steps, held to 1980..2107. Times past 2038 need the NTFS field; before 1601
// no field holds them.
TEST_F(ZipArchiveWriterTest, TimesReadBackAsEachReaderTakesThem) {
    const struct {
        time_t modified;
        int64_t dosSeconds;
        const char* extraIds;
    } times[] = {
        {kTime + 1, kTime, "5455"},                        // an odd second
        {kDosFirstMoment, kDosFirstMoment, "5455"},        // DOS's first moment
        {kDosFirstMoment - 1, kDosFirstMoment, "5455"},    // just before it
        {0, kDosFirstMoment, "5455"},                      // 1970 in UTC, 1969 here
        {-1, kDosFirstMoment, "5455"},                     // before 1970
        {2147483647, 2147483646, "5455"},                  // the extended timestamp's last
        {2147483648, 2147483648, "a"},                     // past it: NTFS
        {4354819200 + 86400, 4354819200 + 12600 - 2, "a"}, // 2108-01-02: DOS holds 2107's end
        {-12000000000, kDosFirstMoment, ""},               // 1589: no field at all
    };
    ArchiveCase archive{"times", kDefaultLevel, {}};
    for (const auto& time : times) {
        CaseEntry entry = File("t" + std::to_string(time.modified), Text(100), kZipDeflated);
        entry.modified = time.modified;
        entry.dosSeconds = time.dosSeconds;
        entry.extraIds = time.extraIds;
        archive.entries.push_back(entry);
    }
    ExpectEveryReaderReadsBack({archive});
}

// Every name of the table of hostile names that the packager's checks let through. Names that clash
// beside each other (letter case, a file and a folder of one name) go into separate archives.
TEST_F(ZipArchiveWriterTest, HostileNamesThePackagerTakesReadBackAsWritten) {
    std::vector<ArchiveCase> cases;
    std::vector<std::vector<EntryName>> names;
    size_t taken = 0;
    for (const HostileName& row : HostileNames()) {
        const EntryName name{row.text};
        if (!EntryNameProblems({name}).empty()) {
            continue;
        }
        ++taken;
        size_t group = 0;
        for (; group < cases.size(); ++group) {
            std::vector<EntryName> together = names[group];
            together.push_back(name);
            if (EntryNameProblems(together).empty()) {
                break;
            }
        }
        if (group == cases.size()) {
            cases.push_back({"hostile names " + std::to_string(group), kDefaultLevel, {}});
            names.emplace_back();
        }
        names[group].push_back(name);
        const bool folder = !row.text.empty() && row.text.back() == '/';
        cases[group].entries.push_back(folder ? Folder(row.text) : File(row.text, "", kZipStored));
    }
    const auto packs = [](const HostileName& row) { return row.packs; };
    EXPECT_EQ(taken, static_cast<size_t>(std::count_if(HostileNames().begin(), HostileNames().end(), packs)));
    ExpectEveryReaderReadsBack(cases);
}

std::vector<CaseEntry> EmptyFiles(size_t count) {
    std::vector<CaseEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        entries.push_back(File(std::to_string(i), "", kZipStored));
    }
    return entries;
}

// The end record counts up to 65,534 entries (all-ones means "in the ZIP64 end record"). The names
// are short, so that the directory stays within the launcher's limits.
TEST_F(ZipArchiveWriterTest, Zip64EndRecordsFrom65535Entries) {
    for (const size_t count : {65534, 65535}) {
        const fs::path archive = Write({"", kDefaultLevel, EmptyFiles(count)});
        EXPECT_EQ(HasZip64EndRecords(archive), count == 65535) << count;
        EXPECT_EQ(ReadWithLauncher(archive).entries.size(), count);
    }
    ExpectEveryReaderReadsBack({{"65,536 entries", kDefaultLevel, EmptyFiles(65536), true}});
}

void SetModified(const fs::path& path, time_t modified) {
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// libzip, as the Linux packager once wrote with it, is the reference for what readers see beyond names,
// contents and times. Differences, on purpose: the UTF-8 flag on ASCII names too, the time also in an
// extra field, and folders not world-writable but with the DOS folder attribute.
TEST_F(ZipArchiveWriterTest, HeadersAreTheLinuxPackagersWhereReadersLook) {
    const fs::path folder = scratch.Path("folder");
    const struct {
        const char* name;
        std::string content;
    } files[] = {{"bin/setup.exe", Text(20000)}, {"caf\u00e9.txt", "hi"}, {"zero", ""}};
    fs::create_directories(folder / "empty");
    for (const auto& file : files) {
        fs::create_directories((folder / file.name).parent_path());
        std::ofstream(folder / file.name, std::ios::binary) << file.content;
        fs::permissions(folder / file.name, fs::perms(0644));
    }
    for (const char* name : {"bin/setup.exe", "caf\u00e9.txt", "zero", "empty", "bin"}) {
        SetModified(folder / name, kTime);
    }
    const FolderListing listing = ListFolder(folder.string());
    ASSERT_EQ(listing.problems, std::vector<std::string>{});

    const fs::path theirs = scratch.Path("libzip.zip");
    WriteWithLibzip(listing.entries, theirs, kDefaultLevel);
    // Ours as the packager writes a folder: the listing's files opened by ZipFolder.
    const fs::path ours = scratch.Path("ours.zip");
    TemporaryFile zipped(ours.string());
    ZipFolder(listing.entries, zipped, kDefaultLevel);
    zipped.Commit();

    const std::vector<std::vector<PythonEntry>> read = ReadWithPython({theirs, ours});
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read[0].size(), listing.entries.size());
    ASSERT_EQ(read[1].size(), listing.entries.size());
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const PythonEntry& libzip = read[0][i];
        const PythonEntry& writer = read[1][i];
        SCOPED_TRACE(listing.entries[i].name);
        EXPECT_EQ(writer.read.name, libzip.read.name);
        EXPECT_EQ(writer.read.size, libzip.read.size);
        // libzip deflates what deflate cannot shrink (an empty file, two bytes); this writer stores it.
        const bool shrinks = libzip.read.compressedSize < libzip.read.size;
        EXPECT_EQ(writer.read.method, shrinks ? libzip.read.method : kZipStored);
        EXPECT_EQ(writer.read.crc32, libzip.read.crc32);
        EXPECT_EQ(writer.read.modified, libzip.read.modified);
        EXPECT_EQ(writer.read.sha256, libzip.read.sha256);
        EXPECT_EQ(writer.madeBySystem, libzip.madeBySystem);
        EXPECT_EQ(writer.madeByVersion, libzip.madeByVersion);
        EXPECT_EQ(writer.versionNeeded, libzip.versionNeeded);
        EXPECT_EQ(writer.flags, libzip.flags | (1u << 11));
        EXPECT_EQ(libzip.extraIds, "");
        EXPECT_EQ(writer.extraIds, "5455");
        if (listing.entries[i].name.back() == '/') {
            EXPECT_EQ(libzip.externalAttributes, 040777u << 16);
            EXPECT_EQ(writer.externalAttributes, (040755u << 16) | 0x10);
        } else {
            EXPECT_EQ(writer.externalAttributes, libzip.externalAttributes);
        }
    }
}

// Reading fails as a file might, after its first piece.
class FailingContent final : public ZipContentSource {
  public:
    size_t Read(uint8_t* buffer, size_t size) override {
        if (++reads_ > 1) {
            throw FileError("read", "/input/f", EIO);
        }
        std::fill(buffer, buffer + size, uint8_t{'a'});
        return size;
    }
    void Rewind() override {}

  private:
    int reads_ = 0;
};

TEST_F(ZipArchiveWriterTest, ContentNotAsListedAndUnfitArgumentsAreRefused) {
    const std::string changed = "cannot pack f: it changed while it was being packed";
    const std::string random = Random(1000, 7);
    using Content = std::function<std::unique_ptr<ZipContentSource>()>;
    const auto text = [](size_t size) -> Content {
        return [size] { return std::make_unique<StringContent>(Text(size)); };
    };
    const struct {
        const char* label;
        int level;
        std::string name;
        uint64_t size;
        Content content;
        std::string message;
    } cases[] = {
        {"shorter, deflated", kDefaultLevel, "f", 100, text(99), changed},
        {"longer, deflated", kDefaultLevel, "f", 100, text(101), changed},
        {"shorter, stored", kStoreLevel, "f", 100, text(99), changed},
        {"longer, stored", kStoreLevel, "f", 100, text(101), changed},
        {"an empty file that grew", kDefaultLevel, "f", 0, text(1), changed},
        {"growing without end", kDefaultLevel, "f", 1 << 20,
         [] { return std::make_unique<GeneratedContent>(UINT64_MAX, GeneratedContent::Kind::kZeros); },
         changed},
        {"shorter when read again to be stored", kDefaultLevel, "f", 1000,
         [&] { return std::make_unique<StringContent>(random, 7000, random.substr(1)); }, changed},
        {"a read that fails", kDefaultLevel, "f", 1 << 20, [] { return std::make_unique<FailingContent>(); },
         "cannot read /input/f: Input/output error"},
        {"a name longer than a ZIP entry's", kDefaultLevel, std::string(65536, 'n'), 0, text(0),
         "its name is 65536 bytes long"},
        {"level 10", 10, "f", 1, text(1), "compression level 10 is not one of 0 (store) to 9"},
        {"level -1", -1, "f", 1, text(1), "compression level -1 is not one of 0 (store) to 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string error =
            WriteError({{c.name, c.size, kTime}}, c.level, [&](size_t) { return c.content(); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Raises SIGINT at its first read, then hands out text; counts what it handed out.
class InterruptingContent final : public ZipContentSource {
  public:
    explicit InterruptingContent(uint64_t& handedOut) : handedOut_(handedOut) {}
    size_t Read(uint8_t* buffer, size_t size) override {
        if (handedOut_ == 0) {
            std::raise(SIGINT);
        }
        std::fill(buffer, buffer + size, uint8_t{'a'});
        handedOut_ += size;
        return size;
    }
    void Rewind() override {}

  private:
    uint64_t& handedOut_;
};

// The signal is noted in the child's memory only: the writer runs in a process of its own.
TEST(ZipArchiveWriterDeathTest, ASignalStopsTheWriterWithinAFile) {
    const ScratchFolder scratch;
    const fs::path path = scratch.Path("interrupted.zip");
    EXPECT_EXIT(
        {
            InstallInterruptHandlers();
            Progress::SetQuiet(true);
            uint64_t handedOut = 0;
            bool secondOpened = false;
            FileOutput output(path);
            try {
                WriteZipArchive(
                    {{"first", 10 << 20, kTime}, {"second", 1, kTime}}, kDefaultLevel,
                    [&](size_t index) {
                        secondOpened = secondOpened || index == 1;
                        return std::make_unique<InterruptingContent>(handedOut);
                    },
                    output, TestHost());
            } catch (const Interrupted& interrupted) {
                std::_Exit(interrupted.signal() == SIGINT && handedOut < (10 << 20) && !secondOpened ? 0 : 1);
            }
            std::_Exit(2);
        },
        testing::ExitedWithCode(0), "");
}

// Past 4 GiB: ZIP64 sizes in the local and central headers, ZIP64 offsets, and the ZIP64 end record
// once the directory lies past 4 GiB. Minutes of work and about 5 GB of disk at a time, so it is run by
// bench/pack/zip_over_4gib.sh, not by the test command.
TEST_F(ZipArchiveWriterTest, DISABLED_EntriesPast4GiBReadBack) {
    constexpr uint64_t kBig = uint64_t{9} << 29; // 4.5 GiB
    using Kind = GeneratedContent::Kind;
    const struct {
        const char* label;
        int level;
        Kind kind;
        uint16_t method;
        bool zip64End;
    } cases[] = {
        {"stored: the next entries and the directory lie past 4 GiB", kStoreLevel, Kind::kZeros, kZipStored,
         true},
        {"deflated: only the sizes are past 4 GiB", kDefaultLevel, Kind::kZeros, kZipDeflated, false},
        {"random: deflated, then stored over it", 1, Kind::kRandom, kZipStored, true},
    };
    Progress::SetQuiet(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<ZipWriterEntry> entries = {
            {"big.bin", kBig, kTime}, {"after.txt", 1000, kTime}, {"folder/", 0, kTime}};
        const std::string after = Text(1000);
        const fs::path path = scratch.Path("big.zip");
        FileOutput output(path);
        WriteZipArchive(
            entries, c.level,
            [&](size_t index) -> std::unique_ptr<ZipContentSource> {
                if (index == 0) {
                    return std::make_unique<GeneratedContent>(kBig, c.kind);
                }
                return std::make_unique<StringContent>(after);
            },
            output, TestHost());
        output.Close();

        GeneratedContent big(kBig, c.kind);
        const std::vector<Expected> expected = {
            {"big.bin", kBig, Sha256Hex(big), c.method, kTime, kTime, "1,5455"},
            {"after.txt", 1000, Sha256Hex(after), c.level == kStoreLevel ? kZipStored : kZipDeflated, kTime,
             kTime, c.zip64End ? "1,5455" : "5455"},
            {"folder/", 0, Sha256Hex(""), kZipStored, kTime, kTime, c.zip64End ? "1,5455" : "5455"},
        };
        const std::vector<std::vector<PythonEntry>> python = ReadWithPython({path});
        ASSERT_EQ(python.size(), 1u);
        ExpectReadBack(path, expected, python[0], c.zip64End);
        std::printf("%s: %llu bytes, checked\n", c.label,
                    static_cast<unsigned long long>(fs::file_size(path)));
        fs::remove(path);
    }
}

} // namespace
