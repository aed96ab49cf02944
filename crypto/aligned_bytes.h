#pragma once
// Owned storage aligned to 16 bytes, for state that the instruction engines use as aligned memory
// operands. Allocation failure throws std::bad_alloc, so an engine never exists without its storage.
#include <cstddef>
#include <cstdint>
#include <memory>

struct AlignedBytesDelete {
    void operator()(uint8_t* bytes) const noexcept;
};

using AlignedBytes = std::unique_ptr<uint8_t, AlignedBytesDelete>;

AlignedBytes AllocateAligned16(size_t size);
