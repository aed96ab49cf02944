#include "tools/pack/key_file/key_oids.h"

#include <algorithm>

bool SameOid(std::span<const uint8_t> oid, std::span<const uint8_t> expected) {
    return std::ranges::equal(oid, expected);
}

std::string OidText(std::span<const uint8_t> oid) {
    // X.690, 8.19.4: the first sub-identifier holds the first two arcs, 40 * X + Y.
    std::string text;
    uint64_t value = 0;
    bool first = true;
    for (const uint8_t byte : oid) {
        value = (value << 7) | (byte & 0x7f);
        if (byte >= 0x80) {
            continue;
        }
        if (first) {
            const uint64_t top = std::min<uint64_t>(value / 40, 2);
            text = std::to_string(top);
            text += '.';
            text += std::to_string(value - 40 * top);
            first = false;
        } else {
            text += '.';
            text += std::to_string(value);
        }
        value = 0;
    }
    return text;
}
