/*
 * Fills the buffer from getrandom in a loop, since one call may return fewer bytes than asked or
 * be interrupted by a signal.
 */
#include "tools/pack/system_random.h"

#include <cerrno>
#include <sys/random.h>

#include "tools/pack/pack_error.h"

void FillRandom(uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t got = getrandom(data, length, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw PackError("the system's random source failed");
        }
        data += got;
        length -= static_cast<size_t>(got);
    }
}
