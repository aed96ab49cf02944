#include "crypto/sha256_h.h"

#include <immintrin.h>

#include <cstring>

#include "contract/expects.h"
#include "crypto/byte_order.h"
#include "crypto/sha256_consts.h"

namespace {

// Lane views of the aligned halves: lane i is the 32-bit word at byte 4i.
void StoreLanes(uint8_t* half, uint32_t lane3, uint32_t lane2, uint32_t lane1, uint32_t lane0) {
    const uint32_t lanes[4] = {lane0, lane1, lane2, lane3};
    std::memcpy(half, lanes, sizeof lanes);
}

uint32_t Lane(const uint8_t* half, int index) {
    uint32_t lane;
    std::memcpy(&lane, half + 4 * index, sizeof lane);
    return lane;
}

// Instruction code lives only in this function; callers run it only where EngineFactory::RunsSha256H.
// The state stays in registers from one block to the next.
__attribute__((target("sha,ssse3,sse4.1"))) void CompressBlocks(__m128i* abefHalf, __m128i* cdghHalf,
                                                                const uint8_t* block, size_t count) {
    // Message words are big-endian (FIPS 180-4, 3.1): swap the bytes of each 32-bit lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i* constants = reinterpret_cast<const __m128i*>(kSha256RoundConstants);

    __m128i abef = *abefHalf;
    __m128i cdgh = *cdghHalf;
    for (; count != 0; --count, block += 64) {
        const __m128i savedAbef = abef;
        const __m128i savedCdgh = cdgh;

        // quarter[q % 4] holds schedule words 4q..4q+3.
        __m128i quarter[4];
        for (int q = 0; q < 4; ++q) {
            quarter[q] =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q)), byteSwap);
        }

#pragma GCC unroll 16
        for (int q = 0; q < 16; ++q) {
            const __m128i wk = _mm_add_epi32(quarter[q % 4], constants[q]);
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
            if (q < 12) {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four words at once (6.2.2 step 1).
                __m128i next = _mm_sha256msg1_epu32(quarter[q % 4], quarter[(q + 1) % 4]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(quarter[(q + 3) % 4], quarter[(q + 2) % 4], 4));
                quarter[q % 4] = _mm_sha256msg2_epu32(next, quarter[(q + 3) % 4]);
            }
        }

        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }
    *abefHalf = abef;
    *cdghHalf = cdgh;
}

} // namespace

SHA256H::SHA256H() : abef(AllocateAligned16(16)), cdgh(AllocateAligned16(16)) {
    SetChain(kSha256InitialHash);
}

void SHA256H::SetChain(const uint32_t* h) {
    StoreLanes(abef.get(), h[0], h[1], h[4], h[5]);
    StoreLanes(cdgh.get(), h[2], h[3], h[6], h[7]);
}

void SHA256H::GetChain(uint32_t* h) const {
    const uint32_t words[8] = {Lane(abef.get(), 3), Lane(abef.get(), 2), Lane(cdgh.get(), 3),
                               Lane(cdgh.get(), 2), Lane(abef.get(), 1), Lane(abef.get(), 0),
                               Lane(cdgh.get(), 1), Lane(cdgh.get(), 0)};
    std::memcpy(h, words, sizeof words);
}

void SHA256H::Compress(const uint8_t* block) {
    CompressMany(block, 1);
}

void SHA256H::CompressMany(const uint8_t* blocks, size_t count) {
    CompressBlocks(reinterpret_cast<__m128i*>(abef.get()), reinterpret_cast<__m128i*>(cdgh.get()), blocks,
                   count);
}

void SHA256H::Update(const uint8_t* data, int32_t length) {
    TARNWICK_EXPECTS(length >= 0);
    if (length == 0) {
        return; // data may then be null, which memcpy must not see
    }
    uint64_t remaining = static_cast<uint64_t>(length);
    total += remaining;
    if (used > 0) {
        const uint64_t fill = 64 - used;
        if (remaining < fill) {
            std::memcpy(buffer + used, data, remaining);
            used += remaining;
            return;
        }
        std::memcpy(buffer + used, data, fill);
        Compress(buffer);
        used = 0;
        data += fill;
        remaining -= fill;
    }
    const uint64_t blocks = remaining / 64;
    CompressMany(data, static_cast<size_t>(blocks));
    data += blocks * 64;
    remaining -= blocks * 64;
    if (remaining > 0) {
        std::memcpy(buffer, data, remaining);
        used = remaining;
    }
}

void SHA256H::Final(uint8_t* digest) {
    // FIPS 180-4, 5.1.1 padding.
    buffer[used++] = 0x80;
    if (used > 56) {
        std::memset(buffer + used, 0, 64 - used);
        Compress(buffer);
        used = 0;
    }
    std::memset(buffer + used, 0, 56 - used);
    StoreBigEndian64(buffer + 56, total * 8);
    Compress(buffer);

    uint32_t h[8];
    GetChain(h);
    for (int i = 0; i < 8; ++i) {
        StoreBigEndian32(digest + 4 * i, h[i]);
    }
}

SHA256Midstate SHA256H::Midstate() const {
    TARNWICK_EXPECTS(used == 0);
    SHA256Midstate midstate = {};
    GetChain(midstate.h);
    midstate.total = total;
    return midstate;
}

void SHA256H::Resume(const SHA256Midstate& midstate) {
    TARNWICK_EXPECTS(midstate.total % 64 == 0);
    SetChain(midstate.h);
    total = midstate.total;
    used = 0;
}
