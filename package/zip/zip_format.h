#pragma once
// The numbers of the ZIP format (APPNOTE 6.3) that the reader and the packager's writer both use:
// record signatures (4.3), the UTF-8 name flag (4.4.4) and the extra fields' ids (4.5, 4.6).
#include <cstdint>

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kEndSignature = 0x06054b50;

constexpr uint16_t kFlagUtf8 = 1u << 11;

constexpr uint16_t kZip64Id = 0x0001;
constexpr uint16_t kNtfsId = 0x000A;
constexpr uint16_t kNtfsTimesTag = 0x0001; // the NTFS field's attribute that holds the three times
constexpr uint16_t kExtendedTimestampId = 0x5455;
constexpr uint16_t kUnicodePathId = 0x7075;

// The extended timestamp's flags: which times it announces.
constexpr uint8_t kUnixMtimeFlag = 1u << 0;
constexpr uint8_t kUnixAtimeFlag = 1u << 1;
constexpr uint8_t kUnixCtimeFlag = 1u << 2;
