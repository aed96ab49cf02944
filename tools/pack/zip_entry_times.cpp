#include "tools/pack/zip_entry_times.h"

#include <algorithm>
#include <limits>

#include "package/zip/zip_format.h"
#include "tools/pack/zip_bytes.h"

namespace {

constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = kDosFirstYear + 127; // seven bits of year
constexpr DosDateTime kDosFirst{(0 << 9) | (1 << 5) | 1, 0};
constexpr DosDateTime kDosLast{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | (58 / 2)};

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kLastNtfsSecond =
    std::numeric_limits<int64_t>::max() / kTicksPerSecond - kSecondsFrom1601To1970;

} // namespace

DosDateTime ToDosDateTime(time_t modified) {
    // The packager is single-threaded; localtime's shared result is copied at once. Windows' localtime
    // gives nothing for times before 1970, which then fall under the first DOS moment as well.
    const std::tm* shared = std::localtime(&modified);
    if (shared == nullptr) {
        return kDosFirst;
    }
    const std::tm local = *shared;
    const int year = local.tm_year + 1900;
    if (year < kDosFirstYear) {
        return kDosFirst;
    }
    if (year > kDosLastYear) {
        return kDosLast;
    }
    const int second = std::min(local.tm_sec, 59); // a leap second
    return DosDateTime{
        static_cast<uint16_t>(((year - kDosFirstYear) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday),
        static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2))};
}

std::string TimeExtraField(time_t modified) {
    const int64_t seconds = modified;
    std::string field;
    if (seconds >= std::numeric_limits<int32_t>::min() && seconds <= std::numeric_limits<int32_t>::max()) {
        // Only the modification time: the central copy then holds all that the local one does.
        PutLe16(field, kExtendedTimestampId);
        PutLe16(field, 5);
        field += static_cast<char>(kUnixMtimeFlag);
        PutLe32(field, static_cast<uint32_t>(static_cast<int32_t>(seconds)));
    } else if (seconds >= -kSecondsFrom1601To1970 && seconds <= kLastNtfsSecond) {
        // The launcher sets all three times from this field: access and creation as the modification.
        const uint64_t ticks = static_cast<uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
        PutLe16(field, kNtfsId);
        PutLe16(field, 32);
        PutLe32(field, 0); // reserved
        PutLe16(field, kNtfsTimesTag);
        PutLe16(field, 24);
        PutLe64(field, ticks);
        PutLe64(field, ticks);
        PutLe64(field, ticks);
    }
    return field;
}
