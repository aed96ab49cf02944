#pragma once
// The three times an element reports, as FILETIMEs in UTC.
#include <windows.h>

#include "package/zip/zip_directory.h"

struct ZipStatTimes {
    FILETIME mtime{};
    FILETIME atime{};
    FILETIME ctime{};
};

// The entry's NTFS or extended-timestamp times when it has them; otherwise its DOS date and time, read
// as local time under the time-zone rules in force on that date, for all three. An invalid DOS date
// gives zero times (which SetFileTime leaves unapplied).
ZipStatTimes EntryStatTimes(const ZipEntry& entry);
