#include "package/zip/zip_times.h"

namespace {

FILETIME ToFileTime(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// LocalFileTimeToFileTime would apply today's daylight-saving offset to every date; the offset in
// force on the entry's own date is the one its writer used.
FILETIME DosTimeToUtc(uint16_t dosDate, uint16_t dosTime) {
    FILETIME local{};
    SYSTEMTIME localParts{};
    SYSTEMTIME utcParts{};
    FILETIME utc{};
    if (!DosDateTimeToFileTime(dosDate, dosTime, &local) || !FileTimeToSystemTime(&local, &localParts) ||
        !TzSpecificLocalTimeToSystemTime(nullptr, &localParts, &utcParts) ||
        !SystemTimeToFileTime(&utcParts, &utc)) {
        return FILETIME{};
    }
    return utc;
}

} // namespace

ZipStatTimes EntryStatTimes(const ZipEntry& entry) {
    if (entry.times) {
        return ZipStatTimes{ToFileTime(entry.times->mtime), ToFileTime(entry.times->atime),
                            ToFileTime(entry.times->ctime)};
    }
    const FILETIME dos = DosTimeToUtc(entry.dosDate, entry.dosTime);
    return ZipStatTimes{dos, dos, dos};
}
