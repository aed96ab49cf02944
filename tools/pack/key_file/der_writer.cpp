#include "tools/pack/key_file/der_writer.h"

#include <algorithm>
#include <cstddef>

// Each element is sized once and filled in place: nothing grows, so no copy of a secret is left in
// freed memory before the zeroing allocator sees it.
SecretBytes DerElement(DerTag tag, std::span<const uint8_t> contents) {
    // X.690, 10.1: the shortest length form.
    size_t lengthBytes = 0;
    for (size_t length = contents.size(); contents.size() >= 0x80 && length != 0; length >>= 8) {
        ++lengthBytes;
    }
    SecretBytes element(2 + lengthBytes + contents.size());
    element[0] = tag;
    element[1] = static_cast<uint8_t>(lengthBytes == 0 ? contents.size() : 0x80 | lengthBytes);
    for (size_t i = 0; i < lengthBytes; ++i) {
        element[2 + i] = static_cast<uint8_t>(contents.size() >> (8 * (lengthBytes - 1 - i)));
    }
    std::copy(contents.begin(), contents.end(), element.begin() + 2 + static_cast<ptrdiff_t>(lengthBytes));
    return element;
}

namespace {

// prefix followed by bytes.
SecretBytes Prefixed(size_t prefixSize, uint8_t prefix, std::span<const uint8_t> bytes) {
    SecretBytes contents(prefixSize + bytes.size(), prefix);
    std::copy(bytes.begin(), bytes.end(), contents.begin() + static_cast<ptrdiff_t>(prefixSize));
    return contents;
}

} // namespace

SecretBytes Joined(std::initializer_list<std::span<const uint8_t>> parts) {
    size_t size = 0;
    for (const std::span<const uint8_t> part : parts) {
        size += part.size();
    }
    SecretBytes joined(size);
    auto next = joined.begin();
    for (const std::span<const uint8_t> part : parts) {
        next = std::copy(part.begin(), part.end(), next);
    }
    return joined;
}

SecretBytes DerSequence(std::initializer_list<std::span<const uint8_t>> elements) {
    return DerElement(kDerSequence, Joined(elements));
}

SecretBytes DerUnsignedInteger(std::span<const uint8_t> bigEndian) {
    // X.690, 8.3: the fewest bytes, and a zero byte first where the top bit would read as a sign.
    while (!bigEndian.empty() && bigEndian[0] == 0) {
        bigEndian = bigEndian.subspan(1);
    }
    const bool signByte = bigEndian.empty() || bigEndian[0] >= 0x80;
    return DerElement(kDerInteger, Prefixed(signByte ? 1 : 0, 0, bigEndian));
}

SecretBytes DerSmallInteger(uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    }
    return DerUnsignedInteger(bytes);
}

SecretBytes DerOctetString(std::span<const uint8_t> bytes) {
    return DerElement(kDerOctetString, bytes);
}

SecretBytes DerBitString(std::span<const uint8_t> bytes) {
    return DerElement(kDerBitString, Prefixed(1, 0, bytes)); // no unused bits
}

SecretBytes DerOid(std::span<const uint8_t> contents) {
    return DerElement(kDerOid, contents);
}

SecretBytes DerNull() {
    return DerElement(kDerNull, {});
}
