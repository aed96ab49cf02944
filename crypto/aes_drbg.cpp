/*
 * XORs keystream onto a buffer, whole blocks through the engine in one call and a shorter tail
 * here. From counter 5, 20 bytes use blocks 5 and 6 and leave the counter at 7.
 */
#include "crypto/aes_drbg.h"

#include "contract/expects.h"
#include "crypto/counter_block.h"

AES_DRBG::AES_DRBG(const EngineFactory& factory, const uint8_t* key) : engine(factory.CreateAES256(key)) {}

void AES_DRBG::XorKeystream(uint8_t* data, int32_t length) {
    TARNWICK_EXPECTS(length >= 0);
    // Where the check is compiled out, a negative length stops here, before the unsigned cast
    // makes it huge.
    if (length <= 0) {
        return;
    }
    const uint32_t bytes = static_cast<uint32_t>(length);
    const uint32_t wholeBlocks = bytes / 16;
    engine->XorCounterKeystream(counter, data, wholeBlocks);
    counter += wholeBlocks;

    const uint32_t partial = bytes % 16;
    if (partial > 0) {
        uint8_t keystream[16];
        StoreCounterBlock(counter, keystream);
        engine->EncryptBlock(keystream, keystream);
        uint8_t* rest = data + 16 * wholeBlocks;
        for (uint32_t i = 0; i < partial; ++i) {
            rest[i] ^= keystream[i];
        }
        ++counter; // the unused keystream bytes of this block are dropped
    }
}
