/*
 * Undoes AES-256 one block at a time. The constructor takes the round keys from the forward scalar
 * engine and wipes that engine's copy. DecryptBlock then uses them from last to first, running the
 * step functions above it on a local state.
 */
#include "tools/pack/key_file/aes256_inverse.h"

#include <array>
#include <cstring>

#include "crypto/aes_scalar3.h"
#include "crypto/aes_tables.h"
#include "tools/pack/key_file/secret_bytes.h"

namespace {

const std::array<uint8_t, 256>& InverseSbox() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> inverse = {};
        for (int i = 0; i < 256; ++i) {
            // Swaps index and value. The S-box is a permutation, so every entry gets filled.
            inverse[kAesSbox[i]] = static_cast<uint8_t>(i);
        }
        return inverse;
    }();
    return table;
}

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS 197, 4.2.1).
uint8_t Xtime(uint8_t a) {
    // The cast drops the bit shifted out of the byte, and 0x1b makes up for it: 0x57 gives 0xae,
    // and 0xae gives 0x47.
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1b : 0));
}

// a * b by shifts and adds (FIPS 197, 4.2).
uint8_t Multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (; b != 0; b >>= 1, a = Xtime(a)) {
        if ((b & 1) != 0) {
            product ^= a;
        }
    }
    return product;
}

void AddRoundKey(uint8_t* state, const uint8_t* roundKey) {
    for (int i = 0; i < 16; ++i) {
        state[i] ^= roundKey[i];
    }
}

void InvSubBytes(uint8_t* state) {
    const std::array<uint8_t, 256>& inverse = InverseSbox();
    for (int i = 0; i < 16; ++i) {
        state[i] = inverse[state[i]];
    }
}

// Row r, column c is state[r + 4c]; row r rotates right by r columns (5.3.1).
void InvShiftRows(uint8_t* state) {
    uint8_t old[16];
    std::memcpy(old, state, sizeof old);
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Row 1, column 3 (byte 13) moves to column 0 (byte 1). Reading from the copy keeps
            // bytes from being overwritten before they have moved.
            state[r + 4 * ((c + r) % 4)] = old[r + 4 * c];
        }
    }
}

// Each column times the matrix with rows {0e 0b 0d 09} rotated (5.3.3).
void InvMixColumns(uint8_t* state) {
    static const uint8_t kRow[4] = {0x0e, 0x0b, 0x0d, 0x09};
    for (int c = 0; c < 4; ++c) {
        uint8_t* column = state + 4 * c;
        uint8_t mixed[4];
        for (int r = 0; r < 4; ++r) {
            mixed[r] = 0;
            for (int k = 0; k < 4; ++k) {
                // Adding 4 keeps the index from going negative. Row 1 uses 09 0e 0b 0d.
                mixed[r] ^= Multiply(column[k], kRow[(k - r + 4) % 4]);
            }
        }
        std::memcpy(column, mixed, sizeof mixed);
    }
}

} // namespace

Aes256Inverse::Aes256Inverse(const uint8_t* key) {
    AES_SCALAR3 forward(key);
    // Copied byte for byte, so AES_SCALAR3 must keep its round keys in the order DecryptBlock
    // reads them.
    std::memcpy(roundKeys, forward.roundKeys, sizeof roundKeys);
    ZeroSecret(forward.roundKeys, sizeof forward.roundKeys);
}

Aes256Inverse::~Aes256Inverse() {
    ZeroSecret(roundKeys, sizeof roundKeys);
}

void Aes256Inverse::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    // 5.3 (InvCipher) with Nr = 14.
    uint8_t state[16];
    std::memcpy(state, in, sizeof state);
    AddRoundKey(state, roundKeys + 16 * 14);
    for (int round = 13; round >= 1; --round) {
        InvShiftRows(state);
        InvSubBytes(state);
        // Encryption mixes the columns and then adds the key, so here the key comes off before
        // InvMixColumns.
        AddRoundKey(state, roundKeys + 16 * round);
        InvMixColumns(state);
    }
    InvShiftRows(state);
    InvSubBytes(state);
    AddRoundKey(state, roundKeys);
    std::memcpy(out, state, sizeof state);
    ZeroSecret(state, sizeof state);
}
