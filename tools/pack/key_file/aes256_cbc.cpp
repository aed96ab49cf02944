/*
 * Chains a one-block cipher over whole messages. Encryption pads a copy of the input and works on
 * it in place; decryption writes to a second buffer, then checks the padding and cuts it off.
 */
#include "tools/pack/key_file/aes256_cbc.h"

#include <algorithm>

SecretBytes EncryptAes256Cbc(const AES256& cipher, const uint8_t* iv, std::span<const uint8_t> plain) {
    // From 1 to 16: 20 bytes get 12 more, and 32 bytes get a full block of 16, so the last byte is
    // a pad length whatever the input.
    const size_t pad = kAesBlock - plain.size() % kAesBlock;
    SecretBytes data(plain.size() + pad, static_cast<uint8_t>(pad));
    std::copy(plain.begin(), plain.end(), data.begin());
    // C_i = CIPH(P_i ^ C_{i-1}), C_0 = IV.
    const uint8_t* previous = iv;
    for (size_t offset = 0; offset < data.size(); offset += kAesBlock) {
        uint8_t* block = data.data() + offset;
        for (size_t i = 0; i < kAesBlock; ++i) {
            block[i] ^= previous[i];
        }
        cipher.EncryptBlock(block, block);
        previous = block;
    }
    return data;
}

std::optional<SecretBytes> DecryptAes256Cbc(const Aes256Inverse& cipher, const uint8_t* iv,
                                            std::span<const uint8_t> encrypted) {
    if (encrypted.empty() || encrypted.size() % kAesBlock != 0) {
        return std::nullopt;
    }
    // P_i = CIPH^-1(C_i) ^ C_{i-1}.
    SecretBytes plain(encrypted.size());
    const uint8_t* previous = iv;
    for (size_t offset = 0; offset < encrypted.size(); offset += kAesBlock) {
        cipher.DecryptBlock(encrypted.data() + offset, plain.data() + offset);
        for (size_t i = 0; i < kAesBlock; ++i) {
            plain[offset + i] ^= previous[i];
        }
        previous = encrypted.data() + offset;
    }
    const uint8_t pad = plain.back();
    // The range is tested first, because it keeps plain.end() - pad inside the last block.
    if (pad == 0 || pad > kAesBlock ||
        !std::all_of(plain.end() - pad, plain.end(), [pad](uint8_t byte) { return byte == pad; })) {
        return std::nullopt;
    }
    plain.resize(plain.size() - pad);
    return plain;
}
