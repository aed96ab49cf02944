#pragma once
// Zeroing of secrets the key-file code holds: derived keys, decrypted key bytes, private numbers.
// Best effort: it clears the buffers this code owns, not copies the compiler or the system may have
// made (registers, swapped pages).
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// Writes zeros over size bytes at data through a volatile pointer, so the stores are not dropped
// as dead even when the memory is freed next.
void ZeroSecret(void* data, size_t size);

// An allocator that zeroes every block before it frees it, the old blocks of a growing vector too.
template <typename T> struct ZeroingAllocator {
    using value_type = T;

    ZeroingAllocator() = default;
    template <typename U> ZeroingAllocator(const ZeroingAllocator<U>& /*other*/) {}

    T* allocate(size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
    void deallocate(T* data, size_t count) {
        ZeroSecret(data, count * sizeof(T));
        ::operator delete(data);
    }

    template <typename U> bool operator==(const ZeroingAllocator<U>& /*other*/) const { return true; }
};

// Bytes that are zeroed when freed.
using SecretBytes = std::vector<uint8_t, ZeroingAllocator<uint8_t>>;

// Text that is zeroed when freed: a clear key's base64 lines joined.
using SecretText = std::basic_string<char, std::char_traits<char>, ZeroingAllocator<char>>;
