#include "crypto/sha256_x.h"

#include <algorithm>
#include <cstring>

#include "contract/expects.h"
#include "crypto/byte_order.h"
#include "crypto/sha256_consts.h"

namespace {

// FIPS 180-4, 4.1.2, with the rotations nested, e.g. ROTR6 ^ ROTR11 ^ ROTR25 = ROTR6(x ^ ROTR5(x ^
// ROTR14(x))): x86-64's rotations overwrite their operand, so each function then copies its input
// once instead of three times.
constexpr uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}
constexpr uint32_t BigSigma0(uint32_t x) {
    return Rotr(x ^ Rotr(x ^ Rotr(x, 9), 11), 2);
}
constexpr uint32_t BigSigma1(uint32_t x) {
    return Rotr(x ^ Rotr(x ^ Rotr(x, 14), 5), 6);
}
constexpr uint32_t SmallSigma0(uint32_t x) {
    return Rotr(x ^ Rotr(x, 11), 7) ^ (x >> 3);
}
constexpr uint32_t SmallSigma1(uint32_t x) {
    return Rotr(x ^ Rotr(x, 2), 17) ^ (x >> 10);
}
constexpr uint32_t Choice(uint32_t x, uint32_t y, uint32_t z) {
    return z ^ (x & (y ^ z));
}

// The functions below are forced inline: left as calls, they get the renamed variables through
// memory, which costs ten times the time of the rounds themselves.

// The last 16 schedule words, W[t] in w[t % 16]; words from 16 on replace the one 16 back
// (FIPS 180-4, 6.2.2 step 1), one per round, so the schedule never leaves this window.
template <int t>
[[gnu::always_inline]] inline uint32_t ScheduleWord(uint32_t (&w)[16], const uint8_t* block) {
    if constexpr (t < 16) {
        w[t] = LoadBigEndian32(block + 4 * t);
    } else {
        w[t % 16] += SmallSigma1(w[(t - 2) % 16]) + w[(t - 7) % 16] + SmallSigma0(w[(t - 15) % 16]);
    }
    return w[t % 16];
}

// Round t of 6.2.2 step 3 with the renaming folded into the arguments: only d and h change, so the
// caller rotates the names and no variable is moved. Majority(a, b, c) = b ^ ((a ^ b) & (b ^ c)),
// and this round's b ^ c is the previous round's a ^ b: bc comes in holding it and leaves with a ^ b,
// so c itself is not read.
template <int t>
[[gnu::always_inline]] inline void Round(uint32_t a, uint32_t b, [[maybe_unused]] uint32_t c, uint32_t& d,
                                         uint32_t e, uint32_t f, uint32_t g, uint32_t& h, uint32_t& bc,
                                         uint32_t (&w)[16], const uint8_t* block) {
    h += kSha256RoundConstants[t] + ScheduleWord<t>(w, block) + BigSigma1(e) + Choice(e, f, g);
    d += h;
    const uint32_t ab = a ^ b;
    h += BigSigma0(a) + (b ^ (ab & bc));
    bc = ab;
}

// Eight rounds bring every name back to its place.
template <int t>
[[gnu::always_inline]] inline void EightRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                                               uint32_t& e, uint32_t& f, uint32_t& g, uint32_t& h,
                                               uint32_t& bc, uint32_t (&w)[16], const uint8_t* block) {
    Round<t + 0>(a, b, c, d, e, f, g, h, bc, w, block);
    Round<t + 1>(h, a, b, c, d, e, f, g, bc, w, block);
    Round<t + 2>(g, h, a, b, c, d, e, f, bc, w, block);
    Round<t + 3>(f, g, h, a, b, c, d, e, bc, w, block);
    Round<t + 4>(e, f, g, h, a, b, c, d, bc, w, block);
    Round<t + 5>(d, e, f, g, h, a, b, c, bc, w, block);
    Round<t + 6>(c, d, e, f, g, h, a, b, bc, w, block);
    Round<t + 7>(b, c, d, e, f, g, h, a, bc, w, block);
}

} // namespace

SHA256x::SHA256x() {
    std::memcpy(state, kSha256InitialHash, sizeof state);
}

void SHA256x::Compress(const uint8_t* blocks, size_t count) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        uint32_t bc = b ^ c;
        EightRounds<0>(a, b, c, d, e, f, g, h, bc, w, blocks);
        EightRounds<8>(a, b, c, d, e, f, g, h, bc, w, blocks);
        EightRounds<16>(a, b, c, d, e, f, g, h, bc, w, blocks);
        EightRounds<24>(a, b, c, d, e, f, g, h, bc, w, blocks);
        EightRounds<32>(a, b, c, d, e, f, g, h, bc, w, blocks);
        EightRounds<40>(a, b, c, d, e, f, g, h, bc, w, blocks);
        EightRounds<48>(a, b, c, d, e, f, g, h, bc, w, blocks);
        EightRounds<56>(a, b, c, d, e, f, g, h, bc, w, blocks);

        // Step 4.
        a = state[0] += a, b = state[1] += b, c = state[2] += c, d = state[3] += d;
        e = state[4] += e, f = state[5] += f, g = state[6] += g, h = state[7] += h;
    }
}

void SHA256x::Update(const uint8_t* data, int32_t length) {
    TARNWICK_EXPECTS(length >= 0);
    if (length == 0) {
        return; // data may then be null, which memcpy must not see
    }
    uint32_t remaining = static_cast<uint32_t>(length);
    if (used > 0) {
        const uint32_t take = std::min(remaining, 64 - used);
        std::memcpy(buffer + used, data, take);
        if (used + remaining < 64) {
            used += remaining;
            return;
        }
        Compress(buffer, 1);
        total += 64;
        used = 0;
        data += take;
        remaining -= take;
    }
    // Whole blocks straight from the caller's memory, all in one call.
    const uint32_t wholeBlocks = remaining / 64;
    Compress(data, wholeBlocks);
    total += 64 * uint64_t{wholeBlocks};
    used = remaining % 64;
    std::memcpy(buffer, data + 64 * wholeBlocks, used);
}

void SHA256x::Final(uint8_t* digest) {
    // FIPS 180-4, 5.1.1: 0x80, zeros, 64-bit big-endian bit length; a second block when the
    // length no longer fits behind the waiting bytes.
    const uint32_t blocks = used >= 56 ? 2 : 1;
    const uint32_t n = 64 * blocks;
    std::memset(buffer + used, 0, n - used);
    buffer[used] = 0x80;
    StoreBigEndian64(buffer + n - 8, (total + used) * 8);
    Compress(buffer, blocks);
    for (int i = 0; i < 8; ++i) {
        StoreBigEndian32(digest + 4 * i, state[i]);
    }
}

SHA256Midstate SHA256x::Midstate() const {
    TARNWICK_EXPECTS(used == 0);
    SHA256Midstate midstate = {};
    std::memcpy(midstate.h, state, sizeof state);
    midstate.total = total;
    return midstate;
}

void SHA256x::Resume(const SHA256Midstate& midstate) {
    TARNWICK_EXPECTS(midstate.total % 64 == 0);
    std::memcpy(state, midstate.h, sizeof state);
    total = midstate.total;
    used = 0;
}
