#pragma once
// The numbers of an RSA key (RFC 8017, 3.1 and 3.2, second representation), big-endian and unsigned,
// without leading zero bytes.
#include <cstdint>
#include <vector>

struct RsaKeyNumbers {
    std::vector<uint8_t> n, e, d, p, q, dp, dq, qinv;

    // Zeroes the private numbers (best effort: not the copies others made of them).
    ~RsaKeyNumbers();
};

struct RsaPublicNumbers {
    std::vector<uint8_t> n, e;
};
