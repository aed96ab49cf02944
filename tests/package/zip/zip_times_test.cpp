/*
 * Checks the times a ZIP entry reports once its archive is opened as a storage. The tests build an
 * archive in memory with BuildTestZip, open it through OpenBytes from a fresh TempFolder, and
 * compare the STATSTG of its elements as 64-bit tick counts or as wall-clock fields. The
 * extra-field test goes on to copy the storage to disk and reads the times back from the file
 * there. The other two cover entries that carry only a DOS time and folders that have no entry of
 * their own.
 */
#include <gtest/gtest.h>

#include "tests/package/zip/zip_test_support.h"
#include "tests/package/zip/zip_writer.h"

namespace {

// FILETIME counts in units of 100 nanoseconds.
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kUnixEpochTicks = 116444736000000000; // 1970-01-01 as a FILETIME

// Times before 1970 work because unsigned arithmetic wraps: -86400 becomes a huge value, and the
// product and sum wrap back to the epoch less 864000000000 ticks.
uint64_t FromUnix(int64_t seconds) {
    return kUnixEpochTicks + static_cast<uint64_t>(seconds) * kTicksPerSecond;
}

struct Times {
    uint64_t mtime;
    uint64_t atime;
    uint64_t ctime;
    bool operator==(const Times&) const = default;
};

Times CopiedFileTimes(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME c{}, a{}, m{};
    // GetFileTime fills creation, access, write in that order, while Times starts with the write
    // time, so the return below reorders them.
    GetFileTime(file, &c, &a, &m);
    CloseHandle(file);
    return Times{Ticks(m), Ticks(a), Ticks(c)};
}

TEST(ZipTimes, EachSourceGivesTheCopiedFilesTheirTimes) {
    const uint64_t ntfsM = 132000000001234567; // sub-second precision survives
    const uint64_t ntfsA = 132100000007654321;
    const uint64_t ntfsC = 131900000000000001;
    struct Case {
        const char* what;
        std::string centralExtra;
        std::string localExtra;
        Times expected;
    };
    // Flags 7 announce three times. In the fourth case the central field holds the mtime alone, so
    // 1600000200 and 1400000000 can come only from the local copy. Where no atime or ctime is
    // given at all, the mtime is expected in their place.
    const Case cases[] = {
        {"NTFS field", NtfsTimesExtra(ntfsM, ntfsA, ntfsC), "", {ntfsM, ntfsA, ntfsC}},
        {"NTFS before extended timestamp",
         UnixTimesExtra(1, {1000}) + NtfsTimesExtra(ntfsM, ntfsA, ntfsC),
         "",
         {ntfsM, ntfsA, ntfsC}},
        {"extended timestamp, all three in the central copy",
         UnixTimesExtra(7, {1600000000, 1600000100, 1500000000}),
         "",
         {FromUnix(1600000000), FromUnix(1600000100), FromUnix(1500000000)}},
        {"extended timestamp, atime and ctime only in the local copy",
         UnixTimesExtra(7, {1600000000}),
         UnixTimesExtra(7, {1600000000, 1600000200, 1400000000}),
         {FromUnix(1600000000), FromUnix(1600000200), FromUnix(1400000000)}},
        {"extended timestamp, mtime only",
         UnixTimesExtra(1, {1700000000}),
         "",
         {FromUnix(1700000000), FromUnix(1700000000), FromUnix(1700000000)}},
        {"extended timestamp before 1970",
         UnixTimesExtra(1, {-86400}),
         "",
         {FromUnix(-86400), FromUnix(-86400), FromUnix(-86400)}},
    };
    for (const Case& c : cases) {
        TestZipEntry entry{"f", "content"};
        entry.centralExtra = c.centralExtra;
        entry.localExtra = c.localExtra;
        // The trailing slash makes this a folder entry, so the same extra fields are checked on a
        // folder too.
        TestZipEntry folder{"d/", ""};
        folder.centralExtra = c.centralExtra;
        folder.localExtra = c.localExtra;
        TempFolder temp;
        ComRef<IStorage> root;
        ASSERT_EQ(OpenBytes(temp, BuildTestZip({entry, folder}), root.Put()), S_OK) << c.what;
        for (const wchar_t* name : {L"f", L"d"}) {
            const STATSTG stat = ElementStat(root.Get(), name);
            // The outer parentheses keep the commas inside the braces from splitting the macro's
            // argument.
            EXPECT_EQ((Times{Ticks(stat.mtime), Ticks(stat.atime), Ticks(stat.ctime)}), c.expected) << c.what;
        }
        const std::wstring out = temp.Join(L"out");
        CopyToFolder(root.Get(), out);
        // Wine cannot set a creation time on a Linux file system; the other two reach the disk.
        const Times copied = CopiedFileTimes(out + L"\\f");
        EXPECT_EQ(copied.mtime, c.expected.mtime) << c.what;
        EXPECT_EQ(copied.atime, c.expected.atime) << c.what;
    }
}

// DOS times are local: converting the reported UTC time back with the time-zone rules of that date must
// give the stored wall-clock time, in summer and in winter alike.
TEST(ZipTimes, DosTimesAreLocalTimeOfTheirDate) {
    struct Case {
        uint16_t date;
        uint16_t time;
        SYSTEMTIME local;
    };
    // Year since 1980 from bit 9, month from bit 5, day below: 2021-06-15 is 41, 6 and 15, which
    // gives 0x52CF.
    const auto dosDate = [](int year, int month, int day) {
        return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    };
    // Seconds are stored halved, so the cases use even seconds; an odd one would come back one
    // lower.
    const auto dosTime = [](int hour, int minute, int second) {
        return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    };
    const Case cases[] = {
        {dosDate(2021, 6, 15), dosTime(10, 20, 30), {2021, 6, 0, 15, 10, 20, 30, 0}},
        {dosDate(2021, 1, 15), dosTime(23, 59, 58), {2021, 1, 0, 15, 23, 59, 58, 0}},
        {dosDate(1980, 1, 1), dosTime(0, 0, 0), {1980, 1, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TestZipEntry entry{"f", "x"};
        entry.dosDate = c.date;
        entry.dosTime = c.time;
        TempFolder temp;
        ComRef<IStorage> root;
        ASSERT_EQ(OpenBytes(temp, BuildTestZip({entry}), root.Put()), S_OK);
        const STATSTG stat = ElementStat(root.Get(), L"f");
        // A DOS stamp is a single time, so it has to serve for all three.
        EXPECT_EQ(Ticks(stat.mtime), Ticks(stat.atime));
        EXPECT_EQ(Ticks(stat.mtime), Ticks(stat.ctime));
        SYSTEMTIME utc{};
        SYSTEMTIME local{};
        ASSERT_TRUE(FileTimeToSystemTime(&stat.mtime, &utc));
        // A null zone means the machine's own, so the expected values hold whatever zone the test
        // runs in.
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
        // Day of week and milliseconds are left out, since the cases just put 0 there.
        EXPECT_EQ((std::vector<WORD>{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                                     local.wSecond}),
                  (std::vector<WORD>{c.local.wYear, c.local.wMonth, c.local.wDay, c.local.wHour,
                                     c.local.wMinute, c.local.wSecond}));
    }
}

// The folder exists only as a part of the file's path, and the file's mtime must not be passed on
// to it.
TEST(ZipTimes, ImpliedFoldersHaveNoTimes) {
    TestZipEntry entry{"implied/f", "x"};
    entry.centralExtra = UnixTimesExtra(1, {1600000000});
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({entry}), root.Put()), S_OK);
    const STATSTG stat = ElementStat(root.Get(), L"implied");
    EXPECT_EQ(Ticks(stat.mtime), 0u);
}

} // namespace
