/*
 * Puts the program entry first, then one entry for each name in the given order, repeated names
 * included, and has the ZIP writer turn the list into archive bytes.
 */
#include "long_name_zip.h"

#include "tests/package/zip/zip_writer.h"

std::string ZipWithProgramAnd(const std::vector<std::string>& names) {
    std::vector<TestZipEntry> entries = {TestZipEntry("bin/setup.exe", "MZ program")};
    for (const std::string& name : names) {
        TestZipEntry entry(name, "x");
        entry.flags = 0x0800; // the name is UTF-8
        entries.push_back(entry);
    }
    return BuildTestZip(entries);
}
