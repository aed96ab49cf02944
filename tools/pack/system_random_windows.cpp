/*
 * Fills the buffer in pieces of at most 0x10000000 bytes, because BCryptGenRandom takes a 32-bit
 * ULONG length while size_t can hold more.
 */
#include "tools/pack/system_random.h"

#include <windows.h>

#include <bcrypt.h>

#include "tools/pack/pack_error.h"

void FillRandom(uint8_t* data, size_t length) {
    while (length > 0) {
        const ULONG piece = length > 0x10000000 ? 0x10000000 : static_cast<ULONG>(length);
        if (BCryptGenRandom(nullptr, data, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
            throw PackError("the system's random source failed");
        }
        data += piece;
        length -= piece;
    }
}
