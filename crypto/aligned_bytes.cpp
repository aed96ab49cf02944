/*
 * Pairs aligned operator new with the matching aligned delete; both must be given the same
 * alignment.
 */
#include "crypto/aligned_bytes.h"

#include <new>

namespace {
constexpr std::align_val_t kAlignment{16};
}

void AlignedBytesDelete::operator()(uint8_t* bytes) const noexcept {
    ::operator delete(bytes, kAlignment);
}

AlignedBytes AllocateAligned16(size_t size) {
    return AlignedBytes(static_cast<uint8_t*>(::operator new(size, kAlignment)));
}
