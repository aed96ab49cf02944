#pragma once
// An entry's modification time, written twice because readers differ in what they read: the DOS date
// and time in the headers (local time in 2-second steps from 1980 to 2107; all that Python's zipfile
// and libzip read) and an extra field with the exact UTC second (read first by the launcher and
// Info-ZIP): the Info-ZIP extended timestamp (0x5455) while the time fits its signed 32-bit seconds,
// else NTFS times (0x000A), which reach from 1601 past any date a file system gives.
#include <cstdint>
#include <ctime>
#include <string>

struct DosDateTime {
    uint16_t date = 0;
    uint16_t time = 0;
};

// In the packing machine's time zone, seconds rounded down to even; times outside the DOS range are
// held at its first or last moment.
DosDateTime ToDosDateTime(time_t modified);

// The whole field (id, size, body), the same for the local and the central header; empty for a time
// before 1601, which only the DOS time (held at 1980) can then give.
std::string TimeExtraField(time_t modified);
