#pragma once
// A minimal ZIP writer for test archives (PKWARE APPNOTE 4.3, 4.4, 4.5.5): stored entries only,
// names ending in '/' are folder entries, optional NTFS extra field with the three file times.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

struct TestZipEntry {
    std::string name; // ASCII, '/' separated
    std::string data;
    bool hasNtfsTimes = false;
    FILETIME mtime{}, atime{}, ctime{};
};

std::vector<uint8_t> BuildZip(const std::vector<TestZipEntry>& entries);
