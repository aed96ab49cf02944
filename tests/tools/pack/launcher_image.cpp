/*
 * Lays out a 2048-byte PE image by hand: headers in the first 0x200 bytes, then 0x600 bytes of
 * section data that hold the modulus and the exponent.
 */
#include "launcher_image.h"

#include <cstring>

std::vector<uint8_t> LauncherImage(const RsaPublicKey& key) {
    std::vector<uint8_t> image(0x200 + 0x600, 0);
    // Little-endian: put(0x84, 0x8664, 2) stores 0x64, then 0x86.
    const auto put = [&](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            image[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    image[0] = 'M';
    image[1] = 'Z';
    put(0x3C, 0x80, 4);
    std::memcpy(&image[0x80], "PE\0\0", 4);
    put(0x84, 0x8664, 2); // x86-64
    put(0x86, 1, 2);      // one section
    put(0x94, 0, 2);      // no optional header
    // With no optional header, the section table follows the 4-byte signature and the 20-byte COFF
    // header directly: 0x80 + 24 = 0x98.
    const size_t row = 0x80 + 24;
    std::memcpy(&image[row], ".tnkey", 6);
    put(row + 8, 1032, 4);
    put(row + 16, 0x600, 4);
    put(row + 20, 0x200, 4);
    std::memcpy(&image[0x200], key.modulus, sizeof key.modulus);
    put(0x200 + 1024, key.exponent, 8);
    return image;
}
