/*
 * Default counter mode: each counter value becomes a block, is encrypted in place and XORed onto
 * 16 data bytes.
 */
#include "crypto/aes256.h"

#include "crypto/counter_block.h"

void AES256::XorCounterKeystream(uint64_t counter, uint8_t* data, size_t blocks) const {
    for (; blocks > 0; --blocks, ++counter, data += 16) {
        uint8_t keystream[16];
        StoreCounterBlock(counter, keystream);
        EncryptBlock(keystream, keystream);
        for (int i = 0; i < 16; ++i) {
            data[i] ^= keystream[i];
        }
    }
}
