/*
 * Reads a whole file into memory. The size found on opening is checked against the limit before
 * anything is allocated, and it also caps the read, so bytes appended later are left out.
 */
#include "tools/pack/packager_file.h"

#include <cerrno>

#include "tools/pack/pack_error.h"

std::string ReadWholeFile(const std::string& path, const std::string& verb, uint64_t maxBytes) {
    uint64_t size = 0;
    const PackagerFile file = OpenRegularFile(path, size, verb);
    if (size > maxBytes) {
        throw FileError(verb, path, EFBIG);
    }
    std::string text(static_cast<size_t>(size), '\0');
    size_t filled = 0;
    // ReadSome may return fewer bytes than asked for, hence the loop.
    while (filled < text.size()) {
        const size_t got = ReadSome(file.get(), reinterpret_cast<uint8_t*>(text.data()) + filled,
                                    text.size() - filled, path);
        if (got == 0) {
            break; // it shrank since: what is there is the file
        }
        filled += got;
    }
    text.resize(filled);
    return text;
}
