#include "crypto/aes256_ni.h"

#include <immintrin.h>

// Instruction code lives only in the file-local functions below; the engine's members call them,
// and the factory makes this engine only after the probe found the AES instructions.
namespace {

constexpr int kLastRound = 14;
constexpr int kBlocksInFlight = 8;

// w0, w0^w1, w0^w1^w2, w0^w1^w2^w3: the chained XOR of FIPS 197 5.2 across one round key.
__attribute__((target("aes,sse2"))) __m128i RunningXor(__m128i x) {
    x = _mm_xor_si128(x, _mm_slli_si128(x, 4));
    return _mm_xor_si128(x, _mm_slli_si128(x, 8));
}

// Even round keys: SubWord(RotWord(last word of the previous key)) ^ Rcon, from the top lane.
template <int kRcon>
__attribute__((target("aes,sse2"))) __m128i EvenRoundKey(__m128i twoBack, __m128i previous) {
    return _mm_xor_si128(RunningXor(twoBack),
                         _mm_shuffle_epi32(_mm_aeskeygenassist_si128(previous, kRcon), 0xFF));
}

// Odd round keys: SubWord(last word of the previous key), no rotation, from lane 2.
__attribute__((target("aes,sse2"))) __m128i OddRoundKey(__m128i twoBack, __m128i previous) {
    return _mm_xor_si128(RunningXor(twoBack),
                         _mm_shuffle_epi32(_mm_aeskeygenassist_si128(previous, 0x00), 0xAA));
}

__attribute__((target("aes,sse2"))) void ExpandKeyNi(const uint8_t* key, __m128i* rk) {
    rk[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    rk[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16));
    rk[2] = EvenRoundKey<0x01>(rk[0], rk[1]);
    rk[3] = OddRoundKey(rk[1], rk[2]);
    rk[4] = EvenRoundKey<0x02>(rk[2], rk[3]);
    rk[5] = OddRoundKey(rk[3], rk[4]);
    rk[6] = EvenRoundKey<0x04>(rk[4], rk[5]);
    rk[7] = OddRoundKey(rk[5], rk[6]);
    rk[8] = EvenRoundKey<0x08>(rk[6], rk[7]);
    rk[9] = OddRoundKey(rk[7], rk[8]);
    rk[10] = EvenRoundKey<0x10>(rk[8], rk[9]);
    rk[11] = OddRoundKey(rk[9], rk[10]);
    rk[12] = EvenRoundKey<0x20>(rk[10], rk[11]);
    rk[13] = OddRoundKey(rk[11], rk[12]);
    rk[14] = EvenRoundKey<0x40>(rk[12], rk[13]);
}

__attribute__((target("aes,sse2"))) void EncryptBlockNi(const __m128i* rk, const uint8_t* in, uint8_t* out) {
    __m128i state = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), rk[0]);
    state = _mm_aesenc_si128(state, rk[1]);
    state = _mm_aesenc_si128(state, rk[2]);
    state = _mm_aesenc_si128(state, rk[3]);
    state = _mm_aesenc_si128(state, rk[4]);
    state = _mm_aesenc_si128(state, rk[5]);
    state = _mm_aesenc_si128(state, rk[6]);
    state = _mm_aesenc_si128(state, rk[7]);
    state = _mm_aesenc_si128(state, rk[8]);
    state = _mm_aesenc_si128(state, rk[9]);
    state = _mm_aesenc_si128(state, rk[10]);
    state = _mm_aesenc_si128(state, rk[11]);
    state = _mm_aesenc_si128(state, rk[12]);
    state = _mm_aesenc_si128(state, rk[13]);
    state = _mm_aesenclast_si128(state, rk[14]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), state);
}

// The counter sits in the low 64-bit lane (bytes 0..7, little-endian) and the high lane stays zero;
// 64-bit lane addition wraps without carrying into it, exactly as the counter block demands.
__attribute__((target("aes,sse2"))) void XorCounterKeystreamNi(const __m128i* rk, uint64_t counter,
                                                               uint8_t* data, size_t blocks) {
    const __m128i one = _mm_set_epi64x(0, 1);
    __m128i next = _mm_set_epi64x(0, static_cast<int64_t>(counter));
    for (; blocks >= kBlocksInFlight; blocks -= kBlocksInFlight, data += 16 * kBlocksInFlight) {
        __m128i state[kBlocksInFlight];
#pragma GCC unroll 8
        for (int i = 0; i < kBlocksInFlight; ++i) {
            state[i] = _mm_xor_si128(next, rk[0]);
            next = _mm_add_epi64(next, one);
        }
#pragma GCC unroll 13
        for (int round = 1; round < kLastRound; ++round) {
            const __m128i roundKey = rk[round];
#pragma GCC unroll 8
            for (int i = 0; i < kBlocksInFlight; ++i) {
                state[i] = _mm_aesenc_si128(state[i], roundKey);
            }
        }
#pragma GCC unroll 8
        for (int i = 0; i < kBlocksInFlight; ++i) {
            __m128i* chunk = reinterpret_cast<__m128i*>(data + 16 * i);
            const __m128i keystream = _mm_aesenclast_si128(state[i], rk[kLastRound]);
            _mm_storeu_si128(chunk, _mm_xor_si128(_mm_loadu_si128(chunk), keystream));
        }
    }
    for (; blocks > 0; --blocks, data += 16) {
        __m128i state = _mm_xor_si128(next, rk[0]);
        next = _mm_add_epi64(next, one);
#pragma GCC unroll 13
        for (int round = 1; round < kLastRound; ++round) {
            state = _mm_aesenc_si128(state, rk[round]);
        }
        __m128i* chunk = reinterpret_cast<__m128i*>(data);
        const __m128i keystream = _mm_aesenclast_si128(state, rk[kLastRound]);
        _mm_storeu_si128(chunk, _mm_xor_si128(_mm_loadu_si128(chunk), keystream));
    }
}

} // namespace

AES256_NI::AES256_NI(const uint8_t* key) : roundKeys_(AllocateAligned16(16 * (kLastRound + 1))) {
    ExpandKey(key);
}

void AES256_NI::ExpandKey(const uint8_t* key) {
    ExpandKeyNi(key, reinterpret_cast<__m128i*>(roundKeys_.get()));
}

void AES256_NI::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    EncryptBlockNi(reinterpret_cast<const __m128i*>(roundKeys_.get()), in, out);
}

void AES256_NI::XorCounterKeystream(uint64_t counter, uint8_t* data, size_t blocks) const {
    XorCounterKeystreamNi(reinterpret_cast<const __m128i*>(roundKeys_.get()), counter, data, blocks);
}
