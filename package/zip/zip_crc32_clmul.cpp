// CRC-32 by folding with carry-less multiplication (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", Intel, 2009), in the bit-reflected form that ZIP uses.
// Four 128-bit lanes are folded 512 bits ahead per 64 bytes, then into one lane 128 bits at a time.
// The last lane and the bytes after it are finished by the table form, which the folding invariant
// allows: with a zero register, the remaining lane followed by the rest of the input has the same
// CRC as the whole input. That leaves no Barrett reduction to get wrong.
#include "package/zip/zip_crc32.h"

#include <immintrin.h>

namespace {

// x^(512+32) and x^(512-32) mod P (reflected, shifted by one): folding 512 bits ahead.
constexpr int64_t kFold512Low = 0x154442bd4;
constexpr int64_t kFold512High = 0x1c6e41596;
// x^(128+32) and x^(128-32) mod P: folding 128 bits ahead.
constexpr int64_t kFold128Low = 0x1751997d0;
constexpr int64_t kFold128High = 0x0ccaa009e;

constexpr size_t kBlock = 64;
constexpr size_t kLane = 16;

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* data) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

} // namespace

__attribute__((target("pclmul,sse2"))) uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t length) {
    if (length < kBlock) {
        return Crc32Zlib(crc, data, length);
    }
    // The preset register, XOR-ed into the first four bytes, lets the folding start from zero.
    __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = Load(data + 16);
    __m128i x2 = Load(data + 32);
    __m128i x3 = Load(data + 48);
    data += kBlock;
    length -= kBlock;

    const __m128i fold512 = _mm_set_epi64x(kFold512High, kFold512Low);
    while (length >= kBlock) {
        x0 = Fold(x0, fold512, Load(data));
        x1 = Fold(x1, fold512, Load(data + 16));
        x2 = Fold(x2, fold512, Load(data + 32));
        x3 = Fold(x3, fold512, Load(data + 48));
        data += kBlock;
        length -= kBlock;
    }

    const __m128i fold128 = _mm_set_epi64x(kFold128High, kFold128Low);
    x0 = Fold(x0, fold128, x1);
    x0 = Fold(x0, fold128, x2);
    x0 = Fold(x0, fold128, x3);
    while (length >= kLane) {
        x0 = Fold(x0, fold128, Load(data));
        data += kLane;
        length -= kLane;
    }

    alignas(16) uint8_t lane[kLane];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), x0);
    // A zero register is zlib's crc argument 0xFFFFFFFF; its result continues as usual.
    const uint32_t folded = Crc32Zlib(0xFFFFFFFFu, lane, kLane);
    return Crc32Zlib(folded, data, length);
}
