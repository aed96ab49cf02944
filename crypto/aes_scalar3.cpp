#include "crypto/aes_scalar3.h"

#include <cstring>

#include "contract/expects.h"
#include "crypto/aes_tables.h"
#include "crypto/gf_mul_table.h"

namespace {

// Schedule words are handled as their four bytes in memory order, which keeps the schedule
// byte-identical to the instruction form on any host.
using Word = uint8_t[4];

void SubWord(Word& word) {
    for (uint8_t& byte : word) {
        byte = kAesSbox[byte];
    }
}

void RotWord(Word& word) {
    const uint8_t first = word[0];
    word[0] = word[1];
    word[1] = word[2];
    word[2] = word[3];
    word[3] = first;
}

void AddRoundKey(uint8_t* state, const uint32_t* roundKey) {
    uint8_t keyBytes[16];
    std::memcpy(keyBytes, roundKey, sizeof keyBytes);
    for (int i = 0; i < 16; ++i) {
        state[i] ^= keyBytes[i];
    }
}

void SubBytes(uint8_t* state) {
    for (int i = 0; i < 16; ++i) {
        state[i] = kAesSbox[state[i]];
    }
}

// Row r, column c is state[r + 4c]; row r rotates left by r columns (FIPS 197, 5.1.2).
void ShiftRows(uint8_t* state) {
    uint8_t old[16];
    std::memcpy(old, state, sizeof old);
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            state[r + 4 * c] = old[r + 4 * ((c + r) % 4)];
        }
    }
}

// FIPS 197, 5.1.3: each column times the fixed matrix, products looked up rather than computed.
void MixColumns(uint8_t* state) {
    for (int c = 0; c < 4; ++c) {
        const uint8_t* column = state + 4 * c;
        uint8_t mixed[4];
        for (int r = 0; r < 4; ++r) {
            const uint8_t* row = kAesMixColumnsMatrix + 4 * r;
            mixed[r] = GfMulTable[256 * column[0] + row[0]] ^ GfMulTable[256 * column[1] + row[1]] ^
                       GfMulTable[256 * column[2] + row[2]] ^ GfMulTable[256 * column[3] + row[3]];
        }
        std::memcpy(state + 4 * c, mixed, sizeof mixed);
    }
}

} // namespace

AES_SCALAR3::AES_SCALAR3(const uint8_t* key) {
    // FIPS 197, 5.2 (KeyExpansion) with Nk = 8, Nr = 14.
    std::memcpy(roundKeys, key, 32);
    for (int i = 8; i < 60; ++i) {
        Word t;
        std::memcpy(t, &roundKeys[i - 1], 4);
        if (i % 8 == 0) {
            RotWord(t);
            SubWord(t);
            t[0] ^= kAesRoundConstants[i / 8];
        } else if (i % 8 == 4) {
            SubWord(t);
        }
        Word previous;
        std::memcpy(previous, &roundKeys[i - 8], 4);
        for (int k = 0; k < 4; ++k) {
            t[k] ^= previous[k];
        }
        std::memcpy(&roundKeys[i], t, 4);
    }
}

void AES_SCALAR3::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    TARNWICK_EXPECTS(GfMulTable[256 * 1 + 1] == 1); // 1 * 1: still 0 while the table is unfilled
    // FIPS 197, 5.1 (Cipher).
    uint8_t state[16];
    std::memcpy(state, in, sizeof state);
    AddRoundKey(state, roundKeys);
    for (int round = 1; round < 14; ++round) {
        SubBytes(state);
        ShiftRows(state);
        MixColumns(state);
        AddRoundKey(state, roundKeys + 4 * round);
    }
    SubBytes(state);
    ShiftRows(state);
    AddRoundKey(state, roundKeys + 56);
    std::memcpy(out, state, sizeof state);
}
