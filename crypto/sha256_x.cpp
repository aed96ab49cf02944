#include "crypto/sha256_x.h"

#include <algorithm>
#include <cstring>

#include "crypto/byte_order.h"
#include "crypto/sha256_consts.h"

namespace {

// FIPS 180-4, 4.1.2.
constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr uint32_t BigSigma0(uint32_t x) { return Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22); }
constexpr uint32_t BigSigma1(uint32_t x) { return Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25); }
constexpr uint32_t SmallSigma0(uint32_t x) { return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3); }
constexpr uint32_t SmallSigma1(uint32_t x) { return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10); }
constexpr uint32_t Choice(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
constexpr uint32_t Majority(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }

// One round of FIPS 180-4, 6.2.2 step 3, with the variable renaming folded into the arguments:
// only d and h change, so eight calls with rotated arguments make eight rounds without moves.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g,
                  uint32_t& h, uint32_t kw) {
    const uint32_t t1 = h + BigSigma1(e) + Choice(e, f, g) + kw;
    const uint32_t t2 = BigSigma0(a) + Majority(a, b, c);
    d += t1;
    h = t1 + t2;
}

} // namespace

SHA256x::SHA256x() { std::memcpy(state, kSha256InitialHash, sizeof state); }

void SHA256x::Compress(const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        // 6.2.2 step 1: message schedule.
        uint32_t w[64];
        for (int t = 0; t < 16; ++t) {
            w[t] = LoadBigEndian32(blocks + 4 * t);
        }
        for (int t = 16; t < 64; ++t) {
            w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
        }

        // Steps 2 and 3.
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; t += 8) {
            Round(a, b, c, d, e, f, g, h, kSha256RoundConstants[t + 0] + w[t + 0]);
            Round(h, a, b, c, d, e, f, g, kSha256RoundConstants[t + 1] + w[t + 1]);
            Round(g, h, a, b, c, d, e, f, kSha256RoundConstants[t + 2] + w[t + 2]);
            Round(f, g, h, a, b, c, d, e, kSha256RoundConstants[t + 3] + w[t + 3]);
            Round(e, f, g, h, a, b, c, d, kSha256RoundConstants[t + 4] + w[t + 4]);
            Round(d, e, f, g, h, a, b, c, kSha256RoundConstants[t + 5] + w[t + 5]);
            Round(c, d, e, f, g, h, a, b, kSha256RoundConstants[t + 6] + w[t + 6]);
            Round(b, c, d, e, f, g, h, a, kSha256RoundConstants[t + 7] + w[t + 7]);
        }

        // Step 4.
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

void SHA256x::Update(const uint8_t* data, int32_t length) {
    if (length == 0) {
        return; // data may then be null, which memcpy must not see
    }
    const uint32_t take = std::min<uint32_t>(static_cast<uint32_t>(length), 64 - used);
    std::memcpy(buffer + used, data, take);
    if (used + static_cast<uint32_t>(length) < 64) {
        used += static_cast<uint32_t>(length);
        return;
    }
    Compress(buffer, 1);
    const uint32_t rest = static_cast<uint32_t>(length) - take;
    const uint32_t wholeBlocks = rest / 64;
    Compress(data + take, wholeBlocks);
    std::memcpy(buffer, data + take + 64 * wholeBlocks, rest % 64);
    total += 64 + 64 * uint64_t{wholeBlocks};
    used = rest % 64;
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
