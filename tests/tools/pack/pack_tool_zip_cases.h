#pragma once
// The archives of the .zip input tests, written with the ZIP test writer (tests/package/zip/zip_writer.h,
// kept out of the test file, whose helpers share names with it).
#include <string>
#include <vector>

struct RefusedZip {
    std::string file;  // a name for it
    std::string bytes; // a good bin/setup.exe beside what the launcher refuses
    std::string line;  // what pack's one line says
};

std::vector<RefusedZip> RefusedZips();

// bin/setup.exe stored as "??/setup.exe" without the UTF-8 flag, named unicodeFolder + "/setup.exe" by
// a Unicode Path field, as WinRAR and 7-Zip write names outside the OEM code page.
std::string UnicodePathZip(const std::string& unicodeFolder);
