/*
 * Lists the good program first and the given names after it, then sets flag bit 11, ZIP's mark for
 * UTF-8 names, on all of them.
 */
#include "zip_beside_program.h"

#include "tests/package/zip/zip_writer.h"

std::string ZipBesideTheProgram(const std::vector<std::string>& names) {
    std::vector<TestZipEntry> entries = {{"bin/setup.exe", "MZ program"}};
    for (const std::string& name : names) {
        const bool folder = !name.empty() && name.back() == '/';
        entries.emplace_back(name, folder ? "" : "planted");
    }
    for (TestZipEntry& entry : entries) {
        entry.flags = 1u << 11;
    }
    return BuildTestZip(entries);
}
