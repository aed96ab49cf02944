#include "package/zip/zip_crc32.h"

#include <algorithm>

#include <zlib.h>

uint32_t Crc32Zlib(uint32_t crc, const uint8_t* data, size_t length) {
    // zlib counts in 32 bits, and takes a null buffer as a request for the initial value.
    constexpr size_t kPieceLimit = size_t{1} << 30;
    while (length != 0) {
        const size_t piece = std::min(length, kPieceLimit);
        crc = static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(piece)));
        data += piece;
        length -= piece;
    }
    return crc;
}

Crc32Function SelectCrc32(const ProcessorFeatures& processor) {
    if (processor.pclmul) {
        return Crc32Clmul;
    }
    return Crc32Zlib;
}

uint32_t ZipCrc32(uint32_t crc, const uint8_t* data, size_t length) {
    static const Crc32Function selected = SelectCrc32(ThisProcessor());
    return selected(crc, data, length);
}
